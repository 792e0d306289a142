// Small DOM helpers shared by the editor's views.

export function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  properties: Partial<HTMLElementTagNameMap[K]> = {},
  ...children: Array<Node | string>
): HTMLElementTagNameMap[K] {
  const created = Object.assign(document.createElement(tag), properties);
  created.append(...children);
  return created;
}

/** Shows why a value was refused, or clears the reason. */
export function showReason(target: HTMLElement, reason: string): void {
  target.textContent = reason;
  target.hidden = reason === '';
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
