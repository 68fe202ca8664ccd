/** Texts of the screens: counted nouns and the language of a content text. */

/** "1 heart", "0 hearts", "3 cards due": the count and the noun in its singular or plural form. */
export function countText(count: number, one: string, many: string): string {
  return `${count} ${count === 1 ? one : many}`;
}

// Words that occur in Portuguese explanations and never in the English ones, quotes set aside.
const PORTUGUESE_WORDS = new Set(
  (
    "é não você vocês para com uma um da dos das que se em na os ou mas ao à são está isso esta " +
    "este vem pede leva diga usar depois antes quer muito jeito coisas coisa verbo palavra pergunta " +
    "quando o ele ela eles tem também sempre aqui mesmo como vira negativa nunca alguns dois ficam " +
    "resposta curta ganham dobram"
  ).split(" "),
);
// Quoted English examples and glosses in brackets say nothing about the language around them.
const QUOTED = /"[^"]*"|“[^”]*”|\([^)]*\)/g;
const PORTUGUESE_LETTERS = /[ãõçáíóúâêôà]|(^|\s)é(\s|$)/;

/**
 * Whether a content text (an explanation or a hint) is written in Portuguese: the course keeps
 * no language per text, and the first worlds explain in Portuguese while later ones do in English.
 */
export function isPortuguese(text: string): boolean {
  const rest = text.replace(QUOTED, " ").toLowerCase();
  if (PORTUGUESE_LETTERS.test(rest)) return true;
  return (rest.match(/[a-zà-ú]+/g) ?? []).some((word) => PORTUGUESE_WORDS.has(word));
}

/** The `lang` attribute for a content text: Brazilian Portuguese, or the page's English. */
export function langOf(text: string): "pt-BR" | undefined {
  return isPortuguese(text) ? "pt-BR" : undefined;
}
