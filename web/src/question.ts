// The page's one question box: a modal dialog with two answers, or three. Escape or
// closing it counts as the cautious answer.

export interface Question {
  title: string;
  text: string;
  /** The answer that goes ahead. */
  yes: string;
  /** The answer that leaves things as they are. */
  no: string;
  /** What the question is about in detail, such as a list, under its text. */
  details?: HTMLElement;
}

/** Asks, and tells whether the user chose `yes`. */
export async function ask(question: Question): Promise<boolean> {
  return (await choose(question)) === 'yes';
}

/** Asks with a third answer between the two, `other`; the one chosen, 'no' for a dialog closed. */
export function choose(question: Question & { other?: string }): Promise<'yes' | 'other' | 'no'> {
  const dialog = document.getElementById('question') as HTMLDialogElement;
  document.getElementById('question-heading')!.textContent = question.title;
  document.getElementById('question-text')!.textContent = question.text;
  document.getElementById('question-details')!.replaceChildren(...(question.details ? [question.details] : []));
  document.getElementById('question-yes')!.textContent = question.yes;
  const other = document.getElementById('question-other')!;
  other.textContent = question.other ?? '';
  other.hidden = question.other === undefined;
  const no = document.getElementById('question-no')!;
  no.textContent = question.no;
  dialog.returnValue = '';
  return new Promise((answered) => {
    dialog.addEventListener('close', () => {
      const value = dialog.returnValue;
      answered(value === 'yes' || value === 'other' ? value : 'no');
    }, { once: true });
    dialog.showModal();
    no.focus();
  });
}
