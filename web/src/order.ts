// The order in which several files are applied, shown and changeable before
// anything is applied: a modal list with Up and Down for each file.
import { element } from './dom';

/** The files' indexes in the order chosen, or null when the user cancels. */
export function chooseOrder(names: string[]): Promise<number[] | null> {
  const order = names.map((_, index) => index);
  const list = element('ol', { className: 'order-list' });
  list.setAttribute('aria-label', 'Order of the files');
  const apply = element('button', { type: 'button', className: 'primary', textContent: 'Apply in this order' });
  const cancel = element('button', { type: 'button', textContent: 'Cancel' });
  const heading = element('h2', { id: 'order-heading' }, 'Apply the files in this order?');
  const dialog = element('dialog', { id: 'order-dialog' },
    heading,
    element('p', {}, 'Each file is checked against the values as the files before it leave them; a file with a conflict is not applied, the others are.'),
    list,
    element('div', { className: 'dialog-buttons' }, cancel, apply));
  dialog.setAttribute('aria-labelledby', heading.id);

  const show = (focus?: { at: number; up: boolean }) => {
    list.replaceChildren(...order.map((file, at) => {
      const up = element('button', { type: 'button', textContent: 'Up', disabled: at === 0 });
      const down = element('button', { type: 'button', textContent: 'Down', disabled: at === order.length - 1 });
      up.setAttribute('aria-label', `Move ${names[file]} up`);
      down.setAttribute('aria-label', `Move ${names[file]} down`);
      const move = (by: number) => () => {
        [order[at], order[at + by]] = [order[at + by], order[at]];
        show({ at: at + by, up: by < 0 });
      };
      up.addEventListener('click', move(-1));
      down.addEventListener('click', move(1));
      return element('li', {}, element('span', { className: 'order-name' }, names[file]), up, down);
    }));
    // The focus follows the file moved, on the same button where it still can.
    if (focus) {
      const buttons = list.children[focus.at].querySelectorAll('button');
      const wanted = buttons[focus.up ? 0 : 1];
      (wanted.disabled ? buttons[focus.up ? 1 : 0] : wanted).focus();
    }
  };
  show();
  document.getElementById('app')!.append(dialog);
  // The focus goes back where it was when the list goes, whatever the browser does of its own.
  const opener = document.activeElement;
  return new Promise((answered) => {
    const close = (result: number[] | null) => {
      dialog.close();
      dialog.remove();
      if (opener instanceof HTMLElement && opener.isConnected) opener.focus();
      answered(result);
    };
    apply.addEventListener('click', () => close([...order]));
    cancel.addEventListener('click', () => close(null));
    dialog.addEventListener('cancel', (event) => {
      event.preventDefault();
      close(null);
    });
    dialog.showModal();
    // The first control that can be used: the first file's Down.
    dialog.querySelector<HTMLButtonElement>('button:enabled')?.focus();
  });
}
