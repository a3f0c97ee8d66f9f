#include "tests/app/UserActions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "app/FloatSpinEdit.h"

bool showAndActivate(QWidget* window) {
  window->show();
  QApplication::setActiveWindow(window);
  return QTest::qWaitForWindowActive(window);
}

void prepareToChange(QWidget* control) {
  auto* button = qobject_cast<QRadioButton*>(control);
  if (button == nullptr || !button->isChecked()) {
    return;
  }
  for (QRadioButton* sibling : button->parentWidget()->findChildren<QRadioButton*>()) {
    if (!sibling->isChecked()) {
      QTest::mouseClick(sibling, Qt::LeftButton);
      return;
    }
  }
}

void changeByUser(QWidget* control) {
  if (auto* field = qobject_cast<FloatSpinEdit*>(control)) {
    QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
    QTest::keyClick(field->lineEdit(), Qt::Key_Up);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    QTest::mouseClick(button, Qt::LeftButton);
  }
}
