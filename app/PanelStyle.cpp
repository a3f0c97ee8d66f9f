#include "app/PanelStyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QStyleOption>

namespace {

// Draws the style's own arrow at whatever size the button asks for, so no image is read.
class ArrowIconEngine final : public QIconEngine {
 public:
  ArrowIconEngine(const QStyle* style, QStyle::PrimitiveElement arrow)
      : style_(style), arrow_(arrow) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    QStyleOption option;
    option.rect = rect;
    option.state = mode == QIcon::Disabled ? QStyle::State_None : QStyle::State_Enabled;
    style_->drawPrimitive(arrow_, &option, painter);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap image(size);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return image;
  }

  QIconEngine* clone() const override { return new ArrowIconEngine(style_, arrow_); }

 private:
  const QStyle* style_;
  QStyle::PrimitiveElement arrow_;
};

}  // namespace

PanelStyle::PanelStyle() = default;

QIcon PanelStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                               const QWidget* widget) const {
  switch (standardIcon) {
    case SP_ToolBarHorizontalExtensionButton:
      return QIcon(new ArrowIconEngine(this, PE_IndicatorArrowRight));
    case SP_ToolBarVerticalExtensionButton:
      return QIcon(new ArrowIconEngine(this, PE_IndicatorArrowDown));
    default:
      return QProxyStyle::standardIcon(standardIcon, option, widget);
  }
}
