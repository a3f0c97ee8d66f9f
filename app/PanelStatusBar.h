// A status bar divided into fixed text panels, the last of which fills the rest of the bar.
//
// A panel shows its text as one line of plain text that fits the panel: characters that cannot
// be shown on one line (control characters, line separators, UTF-16 units without their pair)
// show as U+FFFD, and a text wider than the panel loses its middle to an ellipsis, so both the
// start and the end (a read error's code) stay readable; the whole text is then the panel's tool
// tip. Status texts come from devices too, and
// none may reshape or resize the window.
#pragma once

#include <QList>
#include <QStatusBar>
#include <QStringList>

class QLabel;

class PanelStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  // One panel per width; the last width is the designed minimum of the panel that stretches.
  explicit PanelStatusBar(const QList<int>& panelWidths, QWidget* parent = nullptr);

  int panelCount() const { return static_cast<int>(panels_.size()); }
  QLabel* panel(int index) const { return panels_.at(index); }
  // The text as it was set; the panel shows it fitted to one line.
  QString panelText(int index) const;
  void setPanelText(int index, const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showFitted(int index);

  QList<QLabel*> panels_;
  QStringList texts_;
};
