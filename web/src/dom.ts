// Small helpers for building a view's elements.

export function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  properties: Partial<HTMLElementTagNameMap[K]> = {},
  ...children: Array<Node | string>
): HTMLElementTagNameMap[K] {
  const created = Object.assign(document.createElement(tag), properties);
  created.append(...children);
  return created;
}

/** A labelled file input on a row of its own. */
export function fileInput(label: string, id: string, properties: Partial<HTMLInputElement> = {}) {
  const input = element('input', { type: 'file', id, ...properties });
  const row = element('div', { className: 'control' }, element('label', { htmlFor: id }, label), input);
  return { input, row };
}

/** A button on a row of its own. */
export function button(label: string, properties: Partial<HTMLButtonElement> = {}) {
  const created = element('button', { type: 'button', textContent: label, ...properties });
  return { button: created, row: element('div', { className: 'control' }, created) };
}
