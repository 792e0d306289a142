// The page's one question box: a modal dialog with two answers. Escape or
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
export function ask(question: Question): Promise<boolean> {
  const dialog = document.getElementById('question') as HTMLDialogElement;
  document.getElementById('question-heading')!.textContent = question.title;
  document.getElementById('question-text')!.textContent = question.text;
  document.getElementById('question-details')!.replaceChildren(...(question.details ? [question.details] : []));
  document.getElementById('question-yes')!.textContent = question.yes;
  const no = document.getElementById('question-no')!;
  no.textContent = question.no;
  dialog.returnValue = '';
  return new Promise((answered) => {
    dialog.addEventListener('close', () => answered(dialog.returnValue === 'yes'), { once: true });
    dialog.showModal();
    no.focus();
  });
}
