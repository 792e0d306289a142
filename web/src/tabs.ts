// The views as tabs, as the WAI-ARIA tabs pattern has them: one tab stop
// for the tab list, arrow keys, Home and End between tabs, each tab's panel
// built when the page starts and shown while its tab is selected.

export interface Tab {
  title: string;
  mount(panel: HTMLElement): void;
}

export function mountTabs(list: HTMLElement, panels: HTMLElement, tabs: Tab[]) {
  const buttons: HTMLButtonElement[] = [];
  const shown: HTMLElement[] = [];
  tabs.forEach((tab, index) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.id = `tab-${index}`;
    button.setAttribute('role', 'tab');
    button.textContent = tab.title;
    const panel = document.createElement('div');
    panel.id = `tab-panel-${index}`;
    panel.setAttribute('role', 'tabpanel');
    panel.setAttribute('aria-labelledby', button.id);
    button.setAttribute('aria-controls', panel.id);
    list.append(button);
    panels.append(panel);
    tab.mount(panel);
    button.addEventListener('click', () => select(index));
    buttons.push(button);
    shown.push(panel);
  });

  function select(index: number, focus = false): void {
    buttons.forEach((button, i) => {
      const selected = i === index;
      button.setAttribute('aria-selected', String(selected));
      button.tabIndex = selected ? 0 : -1;
      shown[i].hidden = !selected;
    });
    if (focus) buttons[index].focus();
  }

  list.addEventListener('keydown', (event) => {
    const at = buttons.indexOf(event.target as HTMLButtonElement);
    if (at < 0) return;
    const moves: Record<string, number> = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: buttons.length - 1 };
    if (!(event.key in moves)) return;
    event.preventDefault();
    select((moves[event.key] + buttons.length) % buttons.length, true);
  });
  select(0);
  return { select };
}
