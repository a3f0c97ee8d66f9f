// What a screen reader says for the controls of a generator panel: what each control is and for
// which generator, "Fréquence (Hz), Générateur 1". Both panels show the same texts, so the
// control's own label alone would not tell the two generators apart.
#pragma once

#include <QString>

class QLabel;
class QWidget;

// "<what>, <generator>": the accessible name of a generator's control.
QString generatorControlName(const QString& what, const QString& generator);

// Names the panel after its title label, and every check box, radio button and numeric field in
// it after its own label (a field's caption, whose buddy it is) and the title.
void nameGeneratorPanel(QWidget* panel, const QLabel* title);
