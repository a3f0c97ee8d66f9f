#include "app/FittedFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

namespace {

// Narrow faces of common sans-serif families, nearest to Tahoma's look first. Liberation Sans
// Narrow comes with fonts-liberation, DejaVu Sans Condensed with fonts-dejavu-extra.
const QStringList NarrowFamilies = {
    QStringLiteral("Liberation Sans Narrow"),
    QStringLiteral("DejaVu Sans Condensed"),
    QStringLiteral("Nimbus Sans Narrow"),
    QStringLiteral("Arial Narrow"),
};

// Below this a text is no longer readable; the smallest size is kept even if it does not fit.
constexpr int SmallestPixelSize = 7;

// The width a text takes, its glyphs' overhang included.
int textWidth(const QFontMetrics& metrics, const QString& text) {
  return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).width());
}

bool allFit(const QFont& font, const QStringList& texts, int width) {
  const QFontMetrics metrics(font);
  return std::all_of(texts.begin(), texts.end(),
                     [&](const QString& text) { return textWidth(metrics, text) <= width; });
}

int pixelSizeOf(const QFont& font) {
  return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

}  // namespace

QFont fontFittingWidth(const QFont& font, const QStringList& texts, int width) {
  if (allFit(font, texts, width)) {
    return font;
  }
  for (const QString& family : NarrowFamilies) {
    // Asked by name: fontconfig would otherwise substitute some other family for a missing one.
    if (!QFontDatabase::hasFamily(family)) {
      continue;
    }
    QFont narrow = font;
    narrow.setFamilies({family});
    if (QFontInfo(narrow).family() == family && allFit(narrow, texts, width)) {
      return narrow;
    }
  }
  QFont smaller = font;
  for (int pixels = pixelSizeOf(font) - 1; pixels >= SmallestPixelSize; --pixels) {
    smaller.setPixelSize(pixels);
    if (allFit(smaller, texts, width)) {
      break;
    }
  }
  return smaller;
}

void fitLabelFont(QLabel* label, const QStringList& texts) {
  const QFont fitted = fontFittingWidth(label->font(), texts, label->contentsRect().width());
  // Set only when it differs: a label whose texts fit keeps following the window's font.
  if (fitted != label->font()) {
    label->setFont(fitted);
  }
}
