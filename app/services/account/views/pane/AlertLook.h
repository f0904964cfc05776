#pragma once

class QMessageBox;
class QWidget;

// The look of the Account pane's alerts: a desktop dialog in the interface's colours and type,
// so that an alert reads the same as the pane it comes from, in day and in night. GUI thread only.
namespace ravlo::settings::AlertLook {

// Dresses `alert` in the tokens' colours (the surface behind everything, the well under the
// buttons, ink for every text, ink3 for placeholders) and the callout type, now and again at
// every change of the appearance, for as long as the alert lives.
void follow(QWidget &alert);

// A message box's heading in the strong body type, over its message in the callout type.
void setHeadingType(QMessageBox &box);

// Draws a dressed push button's caption in the danger colour (the destructive look), now and at
// every change of the appearance.
void markDestructive(QWidget &button);

} // namespace ravlo::settings::AlertLook
