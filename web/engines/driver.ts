// The few things the flows ask of a browser, the same for each engine:
// Chromium and Firefox through Puppeteer (the DevTools protocol and
// WebDriver BiDi), WebKit through WebKitWebDriver driving the MiniBrowser
// of WebKitGTK. Each engine is the system's own, from Debian's packages.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import type { Browser as PuppeteerBrowser, ElementHandle, Page as PuppeteerPage } from 'puppeteer-core';
import { Builder, By, Capabilities, Key, WebElement, until } from 'selenium-webdriver';
import type { WebDriver } from 'selenium-webdriver';
import remote from 'selenium-webdriver/remote/index.js';

export type Engine = 'chromium' | 'firefox' | 'webkit';

export type KeyName = 'Enter' | 'ArrowRight' | 'SelectAll';

export interface Driver {
  engine: Engine;
  /** Whether the driver can hand a folder to a folder input (a browser's own picker always can). */
  canPickFolder: boolean;
  /** Where the browser saves downloads. */
  downloads: string;
  open(url: string): Promise<void>;
  /** Clicks the visible button whose text is the label. */
  click(label: string): Promise<void>;
  /** Clicks the first element the CSS selector finds. */
  clickAt(selector: string): Promise<void>;
  /** Gives the files to the file input of the label, as a person choosing them. */
  setFiles(label: string, files: string[]): Promise<void>;
  /** Presses a key on the focused element ("SelectAll": Ctrl+A). */
  press(key: KeyName): Promise<void>;
  type(text: string): Promise<void>;
  /** Runs the function in the page with one argument (JSON) and gives its (awaited) result. */
  evaluate<A, R>(fn: (arg: A) => R | Promise<R>, arg: A): Promise<R>;
  /** Console errors, uncaught errors, blocked content and requests that left the page since the last call. */
  problems(): Promise<string[]>;
  close(): Promise<void>;
}

const onPath = (command: string) => execFileSync('which', [command], { encoding: 'utf8' }).trim();
const systemBinary = { chromium: () => onPath('chromium'), firefox: () => onPath('firefox-esr') };
/** WebKitGTK's MiniBrowser, in the library folder of the system's architecture (libwebkit2gtk-4.1-0). */
function miniBrowser(): string {
  const found = fs.readdirSync('/usr/lib')
    .map((folder) => path.join('/usr/lib', folder, 'webkit2gtk-4.1/MiniBrowser'))
    .find((file) => fs.existsSync(file));
  if (!found) throw new Error('no MiniBrowser of WebKitGTK 4.1: install webkit2gtk-driver');
  return found;
}

/**
 * What every engine reports from inside the page: errors nobody caught,
 * console.error, what the Content-Security-Policy blocked, and any resource
 * fetched from other than the page's own file, data: or blob:. Installed
 * before the page's scripts where the driver can (Puppeteer), right after
 * load where it cannot (WebKitWebDriver).
 */
function observe(): void {
  const held = window as unknown as { engineProblems?: string[] };
  if (held.engineProblems) return;
  const problems: string[] = (held.engineProblems = []);
  addEventListener('error', (event) => problems.push(`uncaught: ${event.message}`));
  addEventListener('unhandledrejection', (event) => problems.push(`unhandled rejection: ${String(event.reason)}`));
  document.addEventListener('securitypolicyviolation', (event) =>
    problems.push(`blocked by the Content-Security-Policy: ${event.violatedDirective} ${event.blockedURI.slice(0, 60)}`));
  const error = console.error.bind(console);
  console.error = (...args: unknown[]) => {
    problems.push(`console.error: ${args.map(String).join(' ')}`);
    error(...args);
  };
}

function observed(): string[] {
  const held = window as unknown as { engineProblems?: string[] };
  const problems = held.engineProblems?.splice(0) ?? ['the page observer is missing'];
  const own = location.href.split('#')[0];
  for (const entry of performance.getEntriesByType('resource'))
    if (!/^(data|blob):/.test(entry.name) && entry.name !== own) problems.push(`fetched: ${entry.name}`);
  performance.clearResourceTimings();
  return problems;
}

const leftThePage = (url: string, page: string) => !/^(data|blob):/.test(url) && url.split('#')[0] !== page;

/** The element a label names: a button by its text, or the control of a <label>. */
function findByLabel(label: string): Element | null {
  const visible = (e: Element) => (e as HTMLElement).offsetParent !== null || getComputedStyle(e).position === 'fixed';
  const button = [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === label && visible(b));
  if (button) return button;
  return [...document.querySelectorAll('label')].find((l) => l.textContent?.trim() === label)?.control ?? null;
}

class PuppeteerDriver implements Driver {
  canPickFolder: boolean;
  private pageUrl = '';
  private seen: string[] = [];
  constructor(
    public engine: Engine,
    public downloads: string,
    private browser: PuppeteerBrowser,
    private page: PuppeteerPage,
  ) {
    // Chromium takes a folder for a folder input; Firefox's WebDriver BiDi takes files only.
    this.canPickFolder = engine === 'chromium';
    page.on('console', (message) => {
      if (message.type() === 'error') this.seen.push(`console: ${message.text().slice(0, 300)}`);
    });
    // Leaving with unsaved work asks first; the flows leave as a person who said yes.
    page.on('dialog', (dialog) => void (dialog.type() === 'beforeunload' ? dialog.accept() : dialog.dismiss()));
    page.on('pageerror', (error) => this.seen.push(`page error: ${String(error).slice(0, 300)}`));
    page.on('request', (request) => {
      if (leftThePage(request.url(), this.pageUrl)) this.seen.push(`request: ${request.url()}`);
    });
  }
  async open(url: string): Promise<void> {
    this.pageUrl = url;
    await this.page.goto(url);
  }
  private async element(label: string): Promise<ElementHandle<Element>> {
    const handle = await this.page.evaluateHandle(findByLabel, label);
    const found = handle.asElement();
    if (!found) throw new Error(`nothing labelled ${label}`);
    return found as ElementHandle<Element>;
  }
  async click(label: string): Promise<void> {
    await (await this.element(label)).click();
  }
  async clickAt(selector: string): Promise<void> {
    // The locator waits for the element to be there and steady.
    await this.page.locator(selector).click();
  }
  async setFiles(label: string, files: string[]): Promise<void> {
    await ((await this.element(label)) as ElementHandle<HTMLInputElement>).uploadFile(...files);
  }
  async press(key: KeyName): Promise<void> {
    if (key !== 'SelectAll') return this.page.keyboard.press(key);
    await this.page.keyboard.down('Control');
    await this.page.keyboard.press('a');
    await this.page.keyboard.up('Control');
  }
  async type(text: string): Promise<void> {
    await this.page.keyboard.type(text);
  }
  async evaluate<A, R>(fn: (arg: A) => R | Promise<R>, arg: A): Promise<R> {
    return (await this.page.evaluate(fn as (arg: unknown) => unknown, arg)) as R;
  }
  async problems(): Promise<string[]> {
    const inPage = await this.page.evaluate(observed).catch(() => []);
    return [...this.seen.splice(0), ...inPage];
  }
  async close(): Promise<void> {
    await this.browser.close();
  }
}

class WebKitDriver implements Driver {
  engine: Engine = 'webkit';
  // The MiniBrowser's file input takes a folder as if it were one file.
  canPickFolder = false;
  constructor(
    public downloads: string,
    private driver: WebDriver,
    private service: { kill(): Promise<void> },
  ) {}
  async open(url: string): Promise<void> {
    await this.driver.get(url);
    await this.evaluate(observe, null);
  }
  private async element(label: string): Promise<WebElement> {
    const found = await this.driver.executeScript<WebElement | null>(`return (${findByLabel.toString()})(arguments[0])`, label);
    if (!found) throw new Error(`nothing labelled ${label}`);
    return found;
  }
  async click(label: string): Promise<void> {
    await (await this.element(label)).click();
  }
  async clickAt(selector: string): Promise<void> {
    await (await this.driver.wait(until.elementLocated(By.css(selector)), 20_000)).click();
  }
  async setFiles(label: string, files: string[]): Promise<void> {
    await (await this.element(label)).sendKeys(files.join('\n'));
  }
  async press(key: KeyName): Promise<void> {
    const actions = this.driver.actions();
    if (key !== 'SelectAll') await actions.sendKeys(key === 'Enter' ? Key.ENTER : Key.ARROW_RIGHT).perform();
    else await actions.keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).perform();
  }
  async type(text: string): Promise<void> {
    await this.driver.actions().sendKeys(text).perform();
  }
  async evaluate<A, R>(fn: (arg: A) => R | Promise<R>, arg: A): Promise<R> {
    // WebDriver awaits a promise the script returns.
    return this.driver.executeScript<R>(`return (${fn.toString()})(arguments[0])`, arg);
  }
  async problems(): Promise<string[]> {
    return this.evaluate(observed, null);
  }
  async close(): Promise<void> {
    await this.driver.quit().catch(() => undefined);
    await this.service.kill();
  }
}

export interface LaunchOptions {
  /** A folder of the test's own: downloads and the browser's profile go below it. */
  folder: string;
  /** The locale the browser runs under (LANG), where the engine takes it from there. */
  lang: string;
}

export async function launch(engine: Engine, options: LaunchOptions): Promise<Driver> {
  const downloads = path.join(options.folder, 'downloads');
  fs.mkdirSync(downloads, { recursive: true });
  if (engine === 'webkit') {
    // The MiniBrowser saves downloads in the user's download folder: one of the test's own.
    const home = path.join(options.folder, 'home');
    fs.mkdirSync(path.join(home, '.config'), { recursive: true });
    fs.writeFileSync(path.join(home, '.config/user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
    const environment = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), LANG: options.lang, LC_ALL: options.lang };
    delete environment.LANGUAGE;
    const service = new remote.DriverService.Builder(onPath('WebKitWebDriver')).setLoopback(true).setEnvironment(environment).build();
    const url = await service.start();
    const capabilities = new Capabilities();
    capabilities.set('browserName', 'MiniBrowser');
    // The MiniBrowser has no headless mode: it runs under Xvfb (scripts/test).
    capabilities.set('webkitgtk:browserOptions', { binary: miniBrowser(), args: ['--automation'] });
    const driver = await new Builder().usingServer(url).withCapabilities(capabilities).build();
    await driver.manage().window().setRect({ width: 1366, height: 768 }).catch(() => undefined);
    return new WebKitDriver(downloads, driver, service);
  }
  const browser = await puppeteer.launch({
    browser: engine === 'chromium' ? 'chrome' : 'firefox',
    executablePath: systemBinary[engine](),
    headless: true,
    // As root (CI), Chromium runs only without its sandbox.
    args: engine === 'chromium' ? ['--no-sandbox'] : [],
    defaultViewport: { width: 1366, height: 768 },
    userDataDir: path.join(options.folder, 'profile'),
    env: { ...process.env, LANG: options.lang },
  });
  const context = await browser.createBrowserContext({ downloadBehavior: { policy: 'allow', downloadPath: downloads } });
  const page = await context.newPage();
  await page.setViewport({ width: 1366, height: 768 });
  await page.evaluateOnNewDocument(observe);
  return new PuppeteerDriver(engine, downloads, browser, page);
}
