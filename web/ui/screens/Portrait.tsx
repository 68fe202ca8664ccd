/** A tutor's portrait: until drawn portraits exist, the first letter of the name on a tile. */
const TITLES =
  /^(?:Dr|Mr|Mrs|Sir|Chef|Captain|Mayor|Farmer|Coach|Officer|Grandma|Granny|Old|The)\.?\s+/;

export function Portrait({ name }: { name: string }) {
  return (
    <div className="talk__portrait" aria-hidden="true">
      {name.replace(TITLES, "").slice(0, 1).toUpperCase()}
    </div>
  );
}
