// A status bar divided into fixed text panels, the last of which fills the rest of the bar.
#pragma once

#include <QList>
#include <QStatusBar>

class QLabel;

class PanelStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  // One panel per width; the last width is the designed minimum of the panel that stretches.
  explicit PanelStatusBar(const QList<int>& panelWidths, QWidget* parent = nullptr);

  int panelCount() const { return static_cast<int>(panels_.size()); }
  QLabel* panel(int index) const { return panels_.at(index); }
  QString panelText(int index) const;
  void setPanelText(int index, const QString& text);

 private:
  QList<QLabel*> panels_;
};
