// What the editor's tests share: the stats file as cells, the tool run over
// a copy of a game, and the page's grids reached as a person reaches them.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { expect } from '@playwright/test';
import type { Locator, Page, TestInfo } from '@playwright/test';
import { changeLines as reportedChanges, fixture, inPageOrder, rebuildLines } from './fixtures';
import { paths } from './paths';

/** The stats file as rows of cells, the heading line first. */
export class StatsFile {
  rows: string[][];
  constructor(text: string) {
    this.rows = text.split('\r\n').map((line) => line.split('\t'));
  }
  row(label: string): string[] {
    const row = this.rows.find((cells) => cells[0] === label);
    if (!row) throw new Error(`no row ${label}`);
    return row;
  }
  cell(label: string, column: number): string {
    return this.row(label)[column - 1];
  }
  set(label: string, column: number, text: string): void {
    this.row(label)[column - 1] = text;
  }
  text(): string {
    return this.rows.map((cells) => cells.join('\t')).join('\r\n');
  }
}

export function runTool(cwd: string, args: string[]): string {
  return execFileSync(paths.tool, args, { cwd, encoding: 'latin1' });
}

/** The lines `check` reports for the stats file over the game's executable, in the page's order. */
export function checkLines(gameFolder: string, executable: string, stats: string, scratch: string): string[] {
  const file = path.join(scratch, 'check.txt');
  fs.writeFileSync(file, stats, 'latin1');
  const lines = reportedChanges(runTool(gameFolder, [path.join(gameFolder, executable), file, 'check']));
  return inPageOrder(lines, rebuildLines(path.basename(gameFolder)));
}

/** What `patch` writes for the stats file, over a copy of the game's executable. */
export function patched(gameFolder: string, executable: string, stats: string, scratch: string): Buffer {
  const copy = path.join(scratch, `patched-${executable}`);
  fs.copyFileSync(path.join(gameFolder, executable), copy);
  const file = path.join(scratch, 'patch.txt');
  fs.writeFileSync(file, stats, 'latin1');
  runTool(gameFolder, [copy, file, 'patch']);
  return fs.readFileSync(copy);
}

/** What `make` writes for an executable, with the game's description files. */
export function made(gameFolder: string, executable: Buffer, name: string, scratch: string): Buffer {
  const copy = path.join(scratch, `made-${name}`);
  fs.writeFileSync(copy, executable);
  const file = path.join(scratch, 'made.txt');
  runTool(gameFolder, [copy, file, 'make']);
  return fs.readFileSync(file);
}

export async function openGame(page: Page, name: string, size = { width: 1280, height: 720 }): Promise<void> {
  await page.setViewportSize(size);
  await page.goto(pathToFileURL(paths.page).href);
  await expect(page.locator('body[data-ready=true]')).toBeAttached();
  await page.getByLabel('Choose game folder').setInputFiles(fixture(`games/${name}`));
  await expect(page.locator('#game-status')).toContainText('version of executable detected');
  await expect(page.getByRole('region', { name: 'Item table: Weapons' }).getByRole('grid')).toBeVisible();
}

export async function snapshot(section: Locator, testInfo: TestInfo, name: string): Promise<void> {
  await section.screenshot({ path: testInfo.outputPath(`${name}.png`) });
}

export const itemTable = (page: Page) => page.locator('section.item-table');
export const tables = (page: Page) => page.locator('section.other-tables');
export const changeLines = (page: Page) => page.getByRole('list', { name: 'Changes' }).locator('.change-line');

export async function showTab(page: Page, tab: string): Promise<void> {
  await page.getByRole('tab', { name: tab }).click();
}

export async function showView(page: Page, view: string): Promise<void> {
  await showTab(page, 'Item table');
  await itemTable(page).getByRole('button', { name: view, exact: true }).click();
  await expect(page.getByRole('region', { name: `Item table: ${view}` })).toBeVisible();
}

/**
 * The cell of the item table, found as a person would: the item searched for
 * by its number, then the arrow keys from its number to the column (the grid
 * brings it into view).
 */
export async function itemCell(page: Page, item: number, column: number): Promise<Locator> {
  await itemTable(page).getByLabel('Search names').fill(String(item));
  const number = itemTable(page).locator(`[row-id="${item}"] [col-id="c1"]`);
  await expect(number).toBeVisible();
  await number.click();
  const cell = itemTable(page).locator(`[row-id="${item}"] [col-id="c${column}"]`);
  const focusedColumn = () => page.evaluate(() => document.activeElement?.getAttribute('col-id'));
  for (let step = 0; step < 80 && (await focusedColumn()) !== `c${column}`; ++step) await page.keyboard.press('ArrowRight');
  await expect(cell).toBeFocused();
  return cell;
}

export async function tableCell(page: Page, kind: string, row: number, column: number): Promise<Locator> {
  await showTab(page, 'Other tables');
  // The grid is built once it comes into view.
  await tables(page).getByRole('region').scrollIntoViewIfNeeded();
  await tables(page).getByLabel('Table', { exact: true }).selectOption(kind);
  const rows = tables(page).locator('[row-index]');
  await expect(rows.first()).toBeVisible();
  const cell = tables(page).locator(`[row-index="${row}"] [col-id="c${column}"]`);
  await cell.scrollIntoViewIfNeeded();
  return cell;
}

/** Types into a cell: double-click, the new text, Enter. */
export async function typeInto(cell: Locator, text: string): Promise<void> {
  await cell.dblclick();
  const input = cell.locator('input');
  await expect(input).toBeVisible();
  await input.fill(text);
  await input.press('Enter');
}

export interface Edit {
  label: string;
  column: number;
  text: string;
}

/** A new value for a number cell, inside its storage's range. */
export const nextNumber = (old: string, lowest: number, highest: number) =>
  String(Number(old) + 1 > highest ? lowest : Number(old) + 1);
