#include "app/PanelStatusBar.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

namespace {

constexpr QChar ReplacementCharacter{0xFFFD};

// text as one line of characters that stand for themselves.
QString oneLineOfPlainText(const QString& text) {
  QString line;
  line.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      line += c;
      line += text.at(++i);
      continue;
    }
    const bool breaksTheLine = c.category() == QChar::Other_Control ||
                               c.category() == QChar::Separator_Line ||
                               c.category() == QChar::Separator_Paragraph;
    line += (c.isSurrogate() || breaksTheLine) ? ReplacementCharacter : c;
  }
  return line;
}

}  // namespace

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
      // The width of its text never widens the panel, and so never the window.
      panel->setSizePolicy(QSizePolicy::Ignored, panel->sizePolicy().verticalPolicy());
      panel->setMinimumWidth(panelWidths.at(i));
      addWidget(panel, 1);
    } else {
      panel->setFixedWidth(panelWidths.at(i));
      addWidget(panel, 0);
    }
    // Refitted whenever the panel gets its size.
    panel->installEventFilter(this);
    panels_.append(panel);
    texts_.append(QString());
  }
}

QString PanelStatusBar::panelText(int index) const {
  return texts_.at(index);
}

void PanelStatusBar::setPanelText(int index, const QString& text) {
  texts_[index] = text;
  showFitted(index);
}

bool PanelStatusBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
    const auto index = panels_.indexOf(watched);
    if (index >= 0) {
      showFitted(static_cast<int>(index));
    }
  }
  return QStatusBar::eventFilter(watched, event);
}

void PanelStatusBar::showFitted(int index) {
  QLabel* panel = panels_.at(index);
  const QString line = oneLineOfPlainText(texts_.at(index));
  // A panel not laid out yet has no width to fit to; it is fitted when it gets one. A line that
  // fits even in its widest characters is not measured: the frequency text is set twice per
  // change, on the way from the key to the wire.
  const int room = panel->contentsRect().width();
  const QFontMetrics metrics = panel->fontMetrics();
  const bool surelyFits = line.size() * metrics.maxWidth() <= room;
  const QString shown =
      !panel->isVisible() || surelyFits ? line : metrics.elidedText(line, Qt::ElideMiddle, room);
  panel->setText(shown);
  // What the ellipsis hides (the node in a long reason, say) is there on hovering the panel.
  const QString hidden = shown == line ? QString() : line;
  if (panel->toolTip() != hidden) {
    panel->setToolTip(hidden);
  }
}
