// The page: starts the core, then lets each view build its section.
import { loadCore } from './core';
import { Page } from './page';
import type { View } from './page';
import './style.css';
import { changesView } from './views/changes';
import { messagesView } from './views/messages';
import { openSaveView } from './views/open-save';

// The page's parts, in page order. A new view is a module in views/ that
// exports a View, listed here.
const views: View[] = [openSaveView, changesView, messagesView];

async function start(): Promise<void> {
  const version = document.getElementById('tool-version')!;
  try {
    const core = await loadCore();
    version.textContent = `Torvane ${core.toolVersion()}`;
    const page = new Page(core);
    const container = document.getElementById('views')!;
    views.forEach((view, index) => {
      const section = document.createElement('section');
      const heading = document.createElement('h2');
      heading.id = `view-${index}`;
      heading.textContent = view.title;
      section.setAttribute('aria-labelledby', heading.id);
      section.append(heading);
      container.append(section);
      view.mount(section, page);
    });
    document.body.dataset.ready = 'true';
  } catch (error) {
    version.textContent = `The page could not start its core: ${String(error)}`;
    version.setAttribute('role', 'alert');
  }
}

void start();
