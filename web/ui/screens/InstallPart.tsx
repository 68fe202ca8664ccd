import { Button } from "../Button";
import { promptInstall, useInstallOffered } from "../install";

export const INSTALL_TEXT =
  "Tovalune can be an app on this computer: it opens in its own window, with its icon next to your other apps.";
export const INSTALL_HINT =
  "Your browser can add it from its menu: look for Install Tovalune or Add to Home Screen.";

function install() {
  promptInstall().catch((error: unknown) => console.warn("install: the prompt failed", error));
}

/** The text, and the install button where the browser offers one, else the hint. */
export function InstallOffer() {
  const offered = useInstallOffered();
  return (
    <>
      <p>{INSTALL_TEXT}</p>
      {offered ? (
        <Button tone="green" onClick={install}>
          Install Tovalune
        </Button>
      ) : (
        <p className="house__note">{INSTALL_HINT}</p>
      )}
    </>
  );
}

/** "Install Tovalune" in the house, web page mode only. */
export function InstallPart() {
  return (
    <section className="house__column" aria-labelledby="house-install">
      <h2 id="house-install">Install Tovalune</h2>
      <InstallOffer />
    </section>
  );
}
