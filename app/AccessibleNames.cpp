#include "app/AccessibleNames.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "app/FloatSpinEdit.h"
#include "panel/AccessibleNames.h"

namespace {

// The spin buttons' names, as the Windows window gives them too.
const QString StepUpName = QString::fromUtf16(panel::StepUpName.data(), panel::StepUpName.size());
const QString StepDownName =
    QString::fromUtf16(panel::StepDownName.data(), panel::StepDownName.size());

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
  return QString::fromStdU16String(
      panel::GeneratorControlName(what.toStdU16String(), generator.toStdU16String()));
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
