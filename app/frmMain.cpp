#include "app/frmMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QRadioButton>
#include <QShowEvent>
#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "app/AccessibleNames.h"
#include "app/DeviceStateTexts.h"
#include "app/DoubleClickLabel.h"
#include "app/FittedFont.h"
#include "app/FixedColours.h"
#include "app/FloatSpinEdit.h"
#include "app/PanelStatusBar.h"
#include "app/ReadableDisabledText.h"
#include "app/RepaintPacer.h"
#include "device/hid/qt/QtEventLoop.h"

namespace {

// The layout is fixed in pixels, so fonts are given as pixel heights: Tahoma 8 pt and 10 pt
// at 96 dots per inch.
const QString WindowFontFamily = QStringLiteral("Tahoma");
constexpr int WindowFontPixels = 11;
constexpr int PanelTitleFontPixels = 13;

// The area below the menu bar, status bar included.
constexpr int ClientWidth = 441;
constexpr int ClientHeight = 365;
constexpr int StatusBarHeight = 19;
constexpr int StatusPanelWidth = 50;

QFont tahoma(int pixels, bool bold) {
  QFont font(WindowFontFamily);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// The system's own font for a kind of widget, fixed so that the window's Tahoma does not
// creep in through font inheritance.
QFont systemFontFor(const char* widgetClass) {
  QFont font = QApplication::font(widgetClass);
  font.setResolveMask(QFont::AllPropertiesResolved);
  return font;
}

enum class Bevel { None, Lowered };

QFrame* makePanel(QWidget* parent, const QString& name, const QRect& geometry, Bevel bevel) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  panel->setGeometry(geometry);
  panel->setFrameStyle(bevel == Bevel::Lowered ? (QFrame::Panel | QFrame::Sunken)
                                               : QFrame::NoFrame);
  panel->setLineWidth(1);
  return panel;
}

QLabel* makePanelTitle(QWidget* parent, const QString& name, const QRect& geometry,
                       const QString& text) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(geometry);
  label->setFont(tahoma(PanelTitleFontPixels, true));
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setText(text);
  return label;
}

QCheckBox* makeCheckBox(QWidget* parent, const QString& name, const QRect& geometry,
                        const QString& text, bool checked) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(name);
  box->setGeometry(geometry);
  box->setChecked(checked);
  return box;
}

QRadioButton* makeRadioButton(QWidget* parent, const QString& name, const QRect& geometry,
                              const QString& text, bool checked) {
  // Radio buttons of one parent exclude each other, so each generator panel is one group.
  auto* button = new QRadioButton(text, parent);
  button->setObjectName(name);
  button->setGeometry(geometry);
  button->setChecked(checked);
  return button;
}

FloatSpinEdit* makeField(QWidget* parent, const QString& name, const QRect& geometry,
                         const QString& caption, double value, double minValue, double maxValue) {
  auto* field = new FloatSpinEdit(parent);
  field->setObjectName(name);
  field->setGeometry(geometry);
  field->setCaption(caption);
  field->setFloatRange(minValue, maxValue);
  field->setFloatValue(value);
  return field;
}

// Where the two generator panels differ; their controls are named after the generator's number.
struct GeneratorPanelDesign {
  const char* panelName;
  const char* titleName;
  int left;
  double startPhase;
};

const GeneratorPanelDesign& panelDesign(std::uint8_t generator) {
  // Generator 2 starts in antiphase to generator 1.
  static const std::array<GeneratorPanelDesign, 2> designs = {{
      {"Panel2", "Label2", 8, 0.0},
      {"Panel3", "Label3", 223, 180.0},
  }};
  return designs.at(generator - 1);
}

// A component's name: its kind, then the generator's number (rbWfSinus1, seFreq2).
QString componentName(const char* kind, std::uint8_t generator) {
  return QString::fromLatin1(kind) + QString::number(int{generator});
}

}  // namespace

TfmMain::TfmMain(std::unique_ptr<hid::HidBackend> backend,
                 std::unique_ptr<hid::DeviceChangeSource> changes, QWidget* parent,
                 const CoreFactory& makeCore)
    : QMainWindow(parent) {
  // Components carry their names, as a design does, for whoever inspects the window.
  setObjectName("fmMain");
  setWindowTitle(QStringLiteral("Tivolan"));
  setFont(tahoma(WindowFontPixels, false));
  keepDisabledTextReadable(this);

  auto* client = new QWidget(this);
  client->setFixedSize(ClientWidth, ClientHeight - StatusBarHeight);
  setCentralWidget(client);

  buildMenu();
  buildDetectionPanel();
  for (const GeneratorView& generator : generators_) {
    buildGeneratorPanel(generator);
  }
  buildStatusBar();
  orderTabs();
  nameGeneratorPanel(Panel2, Label2);
  nameGeneratorPanel(Panel3, Label3);
  // Fixed at the designed size: the user cannot resize the window.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  // Reports may change the controls thousands of times a second; the screen shows 60 frames.
  new RepaintPacer(this);

  auto loop = std::make_unique<hid::QtEventLoop>();
  core_ = makeCore ? makeCore(*this, std::move(loop), std::move(backend), std::move(changes))
                   : std::make_unique<panel::PanelCore>(*this, std::move(loop), std::move(backend),
                                                        std::move(changes));
  // Handlers are bound only now, so building the window raises none of them.
  bindHandlers();
  core_->FormCreate();
}

TfmMain::~TfmMain() {
  // The components go after this destructor and can still raise events on their way out; no
  // handler of a half-destroyed window may run then.
  unbindHandlers();
}

void TfmMain::buildMenu() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName("MainMenu1");
  // Menus are drawn in the system's menu font, not in the window's.
  MainMenu1->setFont(systemFontFor("QMenuBar"));
  // Entries without sub-entries or handlers: choosing one does nothing.
  Fichier1 = MainMenu1->addAction(QStringLiteral("Fichier"));
  Fichier1->setObjectName("Fichier1");
  Squence1 = MainMenu1->addAction(QStringLiteral("Séquence"));
  Squence1->setObjectName("Squence1");
  Aide1 = MainMenu1->addAction(QStringLiteral("Aide"));
  Aide1->setObjectName("Aide1");
}

void TfmMain::buildDetectionPanel() {
  Panel1 = makePanel(centralWidget(), "Panel1", QRect(0, 0, ClientWidth, 41), Bevel::None);

  lblDeviceState = new DoubleClickLabel(Panel1);
  lblDeviceState->setObjectName("lblDeviceState");
  lblDeviceState->setGeometry(223, 8, 209, 25);
  fitLabelFont(lblDeviceState, {DeviceDetectedText, DeviceNotDetectedText});
  lblDeviceState->setAlignment(Qt::AlignCenter);
  lblDeviceState->setAutoFillBackground(true);
  showDetectionColours(lblDeviceState, true);
  lblDeviceState->setText(DeviceDetectedText);
}

void TfmMain::buildGeneratorPanel(const GeneratorView& g) {
  const GeneratorPanelDesign& design = panelDesign(g.number);
  const std::uint8_t n = g.number;
  g.panel = makePanel(centralWidget(), design.panelName, QRect(design.left, 47, 209, 290),
                      Bevel::Lowered);
  g.title = makePanelTitle(g.panel, design.titleName, QRect(16, 8, 177, 25),
                           QStringLiteral("Générateur %1").arg(int{n}));
  g.enabled = makeCheckBox(g.panel, componentName("cbGenEnabled", n), QRect(16, 32, 121, 17),
                           QStringLiteral("Générateur actif"), true);
  g.sine = makeRadioButton(g.panel, componentName("rbWfSinus", n), QRect(16, 64, 50, 17),
                           QStringLiteral("Sinus"), true);
  g.triangle = makeRadioButton(g.panel, componentName("rbWfTriangle", n), QRect(72, 64, 65, 17),
                               QStringLiteral("Triangle"), false);
  g.square = makeRadioButton(g.panel, componentName("rbWfSquare", n), QRect(143, 64, 50, 17),
                             QStringLiteral("Carré"), false);
  g.freq = makeField(g.panel, componentName("seFreq", n), QRect(16, 108, 177, 39),
                     QStringLiteral("Fréquence (Hz)"), 1000.0, 0.1, 999999.9);
  g.phase = makeField(g.panel, componentName("sePhase", n), QRect(16, 172, 177, 39),
                      QStringLiteral("Phase (degrés)"), design.startPhase, 0.0, 359.9);
  g.amplitude = makeField(g.panel, componentName("seAmplitude", n), QRect(16, 236, 177, 39),
                          QStringLiteral("Amplitude (dBu)"), -12.0, -60.0, 12.0);
}

void TfmMain::buildStatusBar() {
  sbMain = new PanelStatusBar({StatusPanelWidth, StatusPanelWidth}, this);
  sbMain->setObjectName("sbMain");
  sbMain->setFixedHeight(StatusBarHeight);
  // Status texts are written in the system's status-bar font, not in the window's.
  sbMain->setFont(systemFontFor("QStatusBar"));
  setStatusBar(sbMain);
}

void TfmMain::orderTabs() {
  // Panel 1 holds nothing that takes the focus; generator 1's panel comes before generator 2's.
  QWidget* previous = nullptr;
  for (const GeneratorView& generator : generators_) {
    for (QWidget* control : generator.tabOrder()) {
      if (previous != nullptr) {
        QWidget::setTabOrder(previous, control);
      }
      previous = control;
    }
  }
}

void TfmMain::bindHandlers() {
  connect(lblDeviceState, &DoubleClickLabel::doubleClicked, this,
          [this] { core_->RunHandler([this] { lblDeviceStateDblClick(lblDeviceState); }); });
  for (const GeneratorView& generator : generators_) {
    connectChangeEvent(generator.enabled);
    for (QRadioButton* button : generator.waveformButtons()) {
      connectChangeEvent(button);
    }
    for (FloatSpinEdit* field : generator.valueFields()) {
      connectChangeEvent(field);
    }
  }
}

void TfmMain::unbindHandlers() {
  disconnect(lblDeviceState, nullptr, this, nullptr);
  for (QWidget* control : generatorControls()) {
    disconnect(control, nullptr, this, nullptr);
  }
}

std::array<QWidget*, panel::GeneratorControlCount> TfmMain::generatorControls() const {
  std::array<QWidget*, panel::GeneratorControlCount> all{};
  auto next = all.begin();
  for (const GeneratorView& generator : generators_) {
    next = std::ranges::copy(generator.controls(), next).out;
  }
  return all;
}

QWidget* TfmMain::control(panel::ControlId id) const {
  return generatorControls().at(panel::ControlIndex(id));
}

FloatSpinEdit* TfmMain::field(panel::ControlId id) const {
  const GeneratorView& generator = generators_.at(id.gen - 1u);
  switch (id.role) {
    case panel::Role::Freq:
      return generator.freq;
    case panel::Role::Phase:
      return generator.phase;
    case panel::Role::Amplitude:
      return generator.amplitude;
    default:
      throw std::invalid_argument("TfmMain: not a numeric field");
  }
}

panel::ControlId TfmMain::controlId(const QObject* control) const {
  const auto controls = generatorControls();
  const auto found = std::find(controls.begin(), controls.end(), control);
  if (found == controls.end()) {
    throw std::invalid_argument("TfmMain: not a generator control");
  }
  const auto index = static_cast<std::size_t>(found - controls.begin());
  return {static_cast<std::uint8_t>(1 + index / panel::RoleCount),
          panel::AllRoles.at(index % panel::RoleCount)};
}

void TfmMain::raiseChangeEvent(QWidget* control) {
  if (core_->ChangeHandlerAttached(controlId(control))) {
    core_->RunHandler([this, control] { seFreq1Change(control); });
  }
}

void TfmMain::connectChangeEvent(QCheckBox* box) {
  // A check box raises OnClick whenever its check state changes.
  connect(box, &QCheckBox::toggled, this, [this, box] { raiseChangeEvent(box); });
}

void TfmMain::connectChangeEvent(QRadioButton* button) {
  // A radio button raises OnClick when it becomes checked, by a click or by the program, after
  // its siblings were unchecked; becoming unchecked raises nothing.
  connect(button, &QRadioButton::toggled, this, [this, button](bool checked) {
    if (checked) {
      raiseChangeEvent(button);
    }
  });
}

void TfmMain::connectChangeEvent(FloatSpinEdit* field) {
  connect(field, &FloatSpinEdit::changed, this, [this, field] { raiseChangeEvent(field); });
}

void TfmMain::seFreq1Change(QObject* Sender) {
  core_->seFreq1Change(controlId(Sender));
}

void TfmMain::lblDeviceStateDblClick(QObject* /*Sender*/) {
  core_->lblDeviceStateDblClick();
}

void TfmMain::SetEnabled(panel::ControlId id, bool enabled) {
  control(id)->setEnabled(enabled);
}

bool TfmMain::Checked(panel::ControlId id) const {
  const GeneratorView& generator = generators_.at(id.gen - 1u);
  switch (id.role) {
    case panel::Role::Enabled:
      return generator.enabled->isChecked();
    case panel::Role::Sine:
      return generator.sine->isChecked();
    case panel::Role::Triangle:
      return generator.triangle->isChecked();
    case panel::Role::Square:
      return generator.square->isChecked();
    default:
      throw std::invalid_argument("TfmMain: not a check box or radio button");
  }
}

void TfmMain::Check(panel::ControlId id) {
  auto* button = qobject_cast<QRadioButton*>(control(id));
  if (button == nullptr) {
    throw std::invalid_argument("TfmMain: not a radio button");
  }
  button->setChecked(true);
}

double TfmMain::FloatValue(panel::ControlId id) const {
  return field(id)->FloatValue();
}

void TfmMain::SetFloatValue(panel::ControlId id, double value) {
  field(id)->setFloatValue(value);
}

bool TfmMain::Shows(panel::ControlId id, double value) const {
  const FloatSpinEdit* shown = field(id);
  const QString text = FloatSpinEdit::formatValue(value);
  // The usual case while a generator streams: the field shows the value already, and reading its
  // text as a number (a locale parse, most of a report's cost) can be spared.
  return shown->text() == text || FloatSpinEdit::formatValue(shown->FloatValue()) == text;
}

void TfmMain::SetDetectionLabel(const std::u16string& caption, panel::Rgb colour) {
  setFixedColours(lblDeviceState, QColor(colour.r, colour.g, colour.b), DetectionLabelTextColor);
  lblDeviceState->setText(QString::fromStdU16String(caption));
}

void TfmMain::SetStatusText(int panel, const std::u16string& text) {
  sbMain->setPanelText(panel, QString::fromStdU16String(text));
}

void TfmMain::ShowHandlerError(const std::u16string& text) {
  QMessageBox box(QMessageBox::Critical, windowTitle(), QString::fromStdU16String(text),
                  QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void TfmMain::Log(const std::u16string& line) {
  // The standard error: the first thing to read when the panel was started from a terminal or a
  // desktop session's log, and the window is not at hand.
  qWarning("tivolan: %s", qUtf8Printable(QString::fromStdU16String(line)));
}

void TfmMain::ProcessMessages() {
  QCoreApplication::processEvents();
}

void TfmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The program never hides the window, so the first showing is the only one that counts.
  if (!shownOnce_) {
    shownOnce_ = true;
    core_->FormShow();
  }
}

void TfmMain::closeEvent(QCloseEvent* event) {
  core_->FormClose();
  // Closing the window ends the program.
  event->accept();
}
