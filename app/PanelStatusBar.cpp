#include "app/PanelStatusBar.h"

#include <QLabel>

PanelStatusBar::PanelStatusBar(const QList<int>& panelWidths, QWidget* parent)
    : QStatusBar(parent) {
  // The window cannot be resized, so a size grip would only mislead.
  setSizeGripEnabled(false);
  for (qsizetype i = 0; i < panelWidths.size(); ++i) {
    auto* panel = new QLabel(this);
    // Status texts come from the program and from devices: never interpret them as markup.
    panel->setTextFormat(Qt::PlainText);
    // Each panel shows as a lowered box, so the bar's division is visible while it is empty.
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    const bool isLast = i == panelWidths.size() - 1;
    if (isLast) {
      panel->setMinimumWidth(panelWidths.at(i));
      addWidget(panel, 1);
    } else {
      panel->setFixedWidth(panelWidths.at(i));
      addWidget(panel, 0);
    }
    panels_.append(panel);
  }
}

QString PanelStatusBar::panelText(int index) const {
  return panels_.at(index)->text();
}

void PanelStatusBar::setPanelText(int index, const QString& text) {
  panels_.at(index)->setText(text);
}
