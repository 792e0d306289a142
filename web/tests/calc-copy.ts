// Blocks of the stats file copied in a real LibreOffice Calc (calc_copy.py,
// at global setup): the text a modder's paste of them hands the page.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { StatsFile } from './editor-support';
import { expected } from './fixtures';

export interface CalcBlock {
  name: string;
  tag: string;
  items: number[];
  /** The stats file's columns, from 1 (column A). */
  columns: number[];
  lineEnd: '\n' | '\r\n';
}

const range = (first: number, count: number) => Array.from({ length: count }, (_, i) => first + i);

export const calcBlocks: CalcBlock[] = [
  { name: '10×4 of columns O to R (Damage to Clip Size), LF line ends', tag: 'o-r', items: range(0, 10), columns: range(15, 4), lineEnd: '\n' },
  { name: '20×10 of columns J to S (Draw Cost to Range), CR LF line ends', tag: 'j-s', items: range(0, 20), columns: range(10, 10), lineEnd: '\r\n' },
];

/** The block's new values: each number moved within 0 to 99, which every number column holds; "n/a" as it stands. */
export function editedBlock(stats: StatsFile, block: CalcBlock): string[][] {
  return block.items.map((item) => block.columns.map((column) => {
    const old = stats.cell(`Item ${item}`, column);
    return old === 'n/a' ? old : String((Math.abs(Number(old)) + 7) % 100);
  }));
}

/** The stats file with the block's cells edited: what the modder copies from. */
export function editedStats(statsText: string, block: CalcBlock): StatsFile {
  const edited = new StatsFile(statsText);
  const values = editedBlock(new StatsFile(statsText), block);
  block.items.forEach((item, r) => block.columns.forEach((column, c) => edited.set(`Item ${item}`, column, values[r][c])));
  return edited;
}

const copyFile = (game: string, block: CalcBlock) => expected(`${game}/calc-copy-${block.tag}.txt`);

/**
 * What Calc put on the clipboard for the block, with its rows' line ends
 * made the block's: Calc ends each row, the last too, with the system's line
 * end, LF here, CR LF on Windows.
 */
export function calcCopy(game: string, block: CalcBlock): string {
  const copied = fs.readFileSync(copyFile(game, block), 'utf8');
  if (!copied.endsWith('\n') || copied.includes('\r')) throw new Error(`Calc's copy of ${block.tag} is not LF-ended rows: ${JSON.stringify(copied.slice(0, 80))}`);
  return copied.replace(/\n/g, block.lineEnd);
}

// The system's Python: LibreOffice's UNO binding (python3-uno) is built for it.
const python = '/usr/bin/python3';
const script = path.join(path.dirname(fileURLToPath(import.meta.url)), 'calc_copy.py');

/** Opens each block's edited stats file in Calc and keeps what a copy of the block put on the clipboard. */
export function writeCalcCopies(game: string, statsText: string): void {
  for (const block of calcBlocks) {
    const edited = editedStats(statsText, block);
    const stats = expected(`${game}/calc-edited-${block.tag}.txt`);
    fs.writeFileSync(stats, edited.text(), 'latin1');
    const firstRow = edited.rows.findIndex((cells) => cells[0] === `Item ${block.items[0]}`);
    block.items.forEach((item, r) => {
      if (edited.rows[firstRow + r]?.[0] !== `Item ${item}`) throw new Error(`the ${block.tag} block's items are not one run of rows`);
    });
    const place = [firstRow, block.columns[0] - 1, firstRow + block.items.length - 1, block.columns[block.columns.length - 1] - 1];
    execFileSync(python, [script, stats, ...place.map(String), copyFile(game, block)], { stdio: ['ignore', 'inherit', 'inherit'] });
  }
}
