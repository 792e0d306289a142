// The browser's language as the page's number and date formats take it. A
// language tag that Intl refuses (a POSIX locale reports "C") would stop
// every format made for it, the chart's among them, before the page starts:
// English formatting stands in for it. Imported first, before any module
// that formats at load.

export const fallbackLanguage = 'en-US';

function usable(tag: string): boolean {
  try {
    return Intl.getCanonicalLocales(tag).length === 1;
  } catch {
    return false;
  }
}

const reported = navigator.languages?.length ? [...navigator.languages] : [navigator.language];
if (!reported.every(usable)) {
  const kept = reported.filter(usable);
  const languages = Object.freeze(kept.length > 0 ? kept : [fallbackLanguage]);
  Object.defineProperty(navigator, 'language', { value: languages[0], configurable: true });
  Object.defineProperty(navigator, 'languages', { value: languages, configurable: true });
}
