#include "app/AccessibleNames.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "app/FloatSpinEdit.h"

namespace {

// The spin buttons draw arrows, not text: their names say what they do.
const QString StepUpName = QStringLiteral("Augmenter");
const QString StepDownName = QStringLiteral("Diminuer");

void nameField(FloatSpinEdit* field, const QString& generator) {
  const QString name = generatorControlName(field->caption(), generator);
  field->setAccessibleName(name);
  // The edit takes the focus for the field: it is what a screen reader announces.
  field->lineEdit()->setAccessibleName(name);
  field->upButton()->setAccessibleName(generatorControlName(StepUpName, name));
  field->downButton()->setAccessibleName(generatorControlName(StepDownName, name));
}

}  // namespace

QString generatorControlName(const QString& what, const QString& generator) {
  return what + QStringLiteral(", ") + generator;
}

void nameGeneratorPanel(QWidget* panel, const QLabel* title) {
  const QString generator = title->text();
  panel->setAccessibleName(generator);
  // Direct children only: a field's spin buttons are the field's own.
  for (QAbstractButton* button :
       panel->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
    button->setAccessibleName(generatorControlName(button->text(), generator));
  }
  for (FloatSpinEdit* field : panel->findChildren<FloatSpinEdit*>(Qt::FindDirectChildrenOnly)) {
    nameField(field, generator);
  }
}
