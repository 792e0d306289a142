// A picture for balancing: two columns of one class plotted against each
// other, a point per item, the item named on hover and the edited items marked.
import uPlot from 'uplot';
import 'uplot/dist/uPlot.min.css';
import type { EditorSession, SheetRow } from './session';
import { element, whenShown } from './ui';

interface ChartClass {
  itemClass: number;
  x: string;
  y: string;
}

// A first pair of columns worth looking at in each class.
const chartClasses: ChartClass[] = [
  { itemClass: 0, x: 'Range', y: 'Damage' },
  { itemClass: 1, x: 'Weight', y: 'Price' },
  { itemClass: 2, x: 'Clip Type', y: 'Clip Size' },
  { itemClass: 3, x: 'Armour Strength', y: 'Armour Durabilty' },
  { itemClass: 4, x: 'Exp Radius', y: 'Exp Damage' },
];

interface Point {
  item: SheetRow;
  x: number;
  y: number;
  edited: boolean;
}

export function mountChart(section: HTMLElement, session: EditorSession): () => void {
  const className = (c: ChartClass) => session.layout.classes[c.itemClass].name;
  const classPicker = element('select', { id: 'chart-class' }, ...chartClasses.map((c, i) => element('option', { value: String(i), textContent: className(c) })));
  const xPicker = element('select', { id: 'chart-x' });
  const yPicker = element('select', { id: 'chart-y' });
  const plotBox = element('div', { className: 'chart-box', role: 'img' });
  const hover = element('p', { id: 'chart-hover', className: 'chart-hover', role: 'status' });
  section.append(
    element('div', { className: 'editor-toolbar' },
      element('label', { htmlFor: classPicker.id }, 'Class'), classPicker,
      element('label', { htmlFor: xPicker.id }, 'Across'), xPicker,
      element('label', { htmlFor: yPicker.id }, 'Up'), yPicker),
    plotBox,
    hover,
  );

  const items = session.rows.filter((row) => row.kind === 'Item');
  const columnsOf = (itemClass: number) =>
    session.layout.itemColumns.filter((c) => c.itemClass === itemClass).map((c) => ({ ...c, label: `${c.heading} (column ${c.column})` }));

  let points: Point[] = [];
  let plot: uPlot | null = null;

  function fillPickers() {
    const chartClass = chartClasses[Number(classPicker.value)];
    const columns = columnsOf(chartClass.itemClass);
    for (const [picker, heading] of [[xPicker, chartClass.x], [yPicker, chartClass.y]] as const) {
      picker.replaceChildren(...columns.map((c) => element('option', { value: String(c.column), textContent: c.label })));
      picker.value = String(columns.find((c) => c.heading === heading)?.column ?? columns[0].column);
    }
    describePlot(collect());
  }

  function collect(): Point[] {
    const range = session.layout.classes[chartClasses[Number(classPicker.value)].itemClass];
    const x = Number(xPicker.value);
    const y = Number(yPicker.value);
    return items
      .filter((row) => row.number >= range.firstItem && row.number <= range.lastItem)
      .map((row) => ({
        item: row,
        x: Number(row.cells[x - 1]),
        y: Number(row.cells[y - 1]),
        // Edited: a value of its row differs; a pair the rebuild drops alone does not count.
        edited: session.changes.some((change) => change.item === row.number && change.undo !== null),
      }))
      .sort((a, b) => a.x - b.x);
  }

  const label = (p: Point) =>
    `Item ${p.item.number} ${session.itemName(p.item.number)}: ${xPicker.selectedOptions[0]?.textContent} ${p.x}, ${yPicker.selectedOptions[0]?.textContent} ${p.y}${p.edited ? ' (edited)' : ''}`;

  /** The plot's accessible name, from the pickers and the points they give. */
  function describePlot(shown: Point[]) {
    plotBox.setAttribute(
      'aria-label',
      `Scatter plot of ${shown.length} items of class ${className(chartClasses[Number(classPicker.value)])}: ` +
        `${yPicker.selectedOptions[0]?.textContent} against ${xPicker.selectedOptions[0]?.textContent}; ` +
        `${shown.filter((p) => p.edited).length} edited.`,
    );
  }

  function draw() {
    points = collect();
    hover.textContent = '';
    const styles = getComputedStyle(section);
    const text = styles.color;
    const grid = styles.getPropertyValue('--editor-grid-line').trim() || 'rgba(128,128,128,0.25)';
    const data: uPlot.AlignedData = [
      points.map((p) => p.x),
      points.map((p) => (p.edited ? null : p.y)),
      points.map((p) => (p.edited ? p.y : null)),
    ];
    plot?.destroy();
    const axis = { stroke: text, grid: { stroke: grid }, ticks: { stroke: grid } };
    plot = new uPlot(
      {
        width: Math.max(320, plotBox.clientWidth || 900),
        height: 360,
        legend: { show: true, live: false },
        cursor: { points: { show: false }, drag: { x: false, y: false } },
        scales: { x: { time: false } },
        axes: [
          { ...axis, label: xPicker.selectedOptions[0]?.textContent ?? '' },
          { ...axis, label: yPicker.selectedOptions[0]?.textContent ?? '' },
        ],
        series: [
          {},
          { label: 'Items', stroke: '#3b7dd8', paths: () => null, points: { show: true, size: 7, fill: '#3b7dd8' } },
          { label: 'Edited', stroke: '#d8503b', paths: () => null, points: { show: true, size: 10, fill: '#d8503b' } },
        ],
        hooks: {
          setCursor: [
            (u) => {
              const { left, top } = u.cursor;
              if (left === undefined || top === undefined || left < 0) return;
              let best: Point | null = null;
              let bestDistance = 14 * 14;
              for (const p of points) {
                const dx = u.valToPos(p.x, 'x') - left;
                const dy = u.valToPos(p.y, 'y') - top;
                if (dx * dx + dy * dy < bestDistance) {
                  best = p;
                  bestDistance = dx * dx + dy * dy;
                }
              }
              if (best) hover.textContent = label(best);
            },
          ],
        },
      },
      data,
      plotBox,
    );
    describePlot(points);
  }

  // Drawn once in view, and at most once a frame.
  let shown = false;
  let pending = false;
  const redraw = () => {
    if (!shown || pending) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      draw();
    });
  };
  classPicker.addEventListener('change', () => {
    fillPickers();
    redraw();
  });
  for (const picker of [xPicker, yPicker])
    picker.addEventListener('change', () => {
      describePlot(collect());
      redraw();
    });
  session.on('changes', redraw);
  const scheme = window.matchMedia('(prefers-color-scheme: dark)');
  scheme.addEventListener('change', redraw);
  fillPickers();
  const stopWaiting = whenShown(plotBox, () => {
    shown = true;
    redraw();
  });
  return () => {
    stopWaiting();
    scheme.removeEventListener('change', redraw);
    plot?.destroy();
  };
}
