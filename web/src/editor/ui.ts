// Small DOM helpers shared by the editor's views.

export { element } from '../dom';

/** Shows why a value was refused, or clears the reason. */
export function showReason(target: HTMLElement, reason: string): void {
  target.textContent = reason;
  target.hidden = reason === '';
}

/** Marks the cell's editor as holding a refused value, described by the reason. */
export function markInput(cell: HTMLElement, reason: HTMLElement, accepted: boolean): void {
  const input = cell.querySelector('input');
  if (!input) return;
  input.setAttribute('aria-invalid', String(!accepted));
  if (accepted) {
    input.removeAttribute('aria-describedby');
    input.title = '';
  } else {
    input.setAttribute('aria-describedby', reason.id);
    input.title = reason.textContent ?? '';
  }
}

/**
 * Runs `build` once `target` comes near the window: the views below the
 * first screen cost nothing until they are looked at.
 */
export function whenShown(target: Element, build: () => void): () => void {
  const observer = new IntersectionObserver((entries) => {
    if (!entries.some((entry) => entry.isIntersecting)) return;
    observer.disconnect();
    build();
  }, { rootMargin: '200px' });
  observer.observe(target);
  return () => observer.disconnect();
}
