#include "app/frmMain.h"

#include <QApplication>
#include <QButtonGroup>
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
#include "panel/WindowDesign.h"

namespace {

namespace design = panel::design;

QString qtText(std::u16string_view utf16) {
  return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

QRect qtRect(const design::Box& box) {
  return QRect(box.left, box.top, box.width, box.height);
}

QFont tahoma(int pixels, bool bold) {
  QFont font(qtText(design::FontFamily));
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

QLabel* makePanelTitle(QWidget* parent, const QString& name, std::u16string_view title) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(qtRect(design::PanelTitle));
  label->setFont(tahoma(design::PanelTitleFontPixels, true));
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setText(qtText(title));
  return label;
}

// A component's name: its kind, then the generator's number (rbWfSinus1, seFreq2).
QString componentName(const char* kind, std::uint8_t generator) {
  return QString::fromLatin1(kind) + QString::number(int{generator});
}

template <typename Button>
Button* makeButton(QWidget* parent, const char* kind, panel::ControlId id) {
  // Radio buttons of one parent exclude each other, so each generator panel is one group.
  const design::Control designed = design::ControlOf(id.role);
  auto* button = new Button(qtText(designed.text), parent);
  button->setObjectName(componentName(kind, id.gen));
  button->setGeometry(qtRect(designed.place));
  button->setChecked(design::CheckedAtStart(id.role));
  return button;
}

FloatSpinEdit* makeField(QWidget* parent, const char* kind, panel::ControlId id) {
  const design::Control designed = design::ControlOf(id.role);
  const design::FieldValues values = design::FieldValuesOf(id);
  auto* field = new FloatSpinEdit(parent);
  field->setObjectName(componentName(kind, id.gen));
  field->setGeometry(qtRect(designed.place));
  field->setCaption(qtText(designed.text));
  field->setFloatRange(values.minimum, values.maximum);
  field->setFloatValue(values.start);
  return field;
}

// The names of a generator's panel and its title, as the design calls them.
struct GeneratorPanelNames {
  const char* panel;
  const char* title;
};
constexpr std::array<GeneratorPanelNames, 2> PanelNames = {
    {{"Panel2", "Label2"}, {"Panel3", "Label3"}}};

}  // namespace

TfmMain::TfmMain(std::unique_ptr<hid::HidBackend> backend,
                 std::unique_ptr<hid::DeviceChangeSource> changes, QWidget* parent,
                 const CoreFactory& makeCore)
    : QMainWindow(parent) {
  // Components carry their names, as a design does, for whoever inspects the window.
  setObjectName("fmMain");
  setWindowTitle(qtText(design::WindowCaption));
  setFont(tahoma(design::WindowFontPixels, false));
  keepDisabledTextReadable(this);

  auto* client = new QWidget(this);
  client->setFixedSize(design::ClientWidth, design::ClientHeight - design::StatusBarHeight);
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
  Fichier1 = MainMenu1->addAction(qtText(design::MenuEntries[0]));
  Fichier1->setObjectName("Fichier1");
  Squence1 = MainMenu1->addAction(qtText(design::MenuEntries[1]));
  Squence1->setObjectName("Squence1");
  Aide1 = MainMenu1->addAction(qtText(design::MenuEntries[2]));
  Aide1->setObjectName("Aide1");
}

void TfmMain::buildDetectionPanel() {
  Panel1 = makePanel(centralWidget(), "Panel1", qtRect(design::DetectionPanel), Bevel::None);

  lblDeviceState = new DoubleClickLabel(Panel1);
  lblDeviceState->setObjectName("lblDeviceState");
  lblDeviceState->setGeometry(qtRect(design::DetectionLabel));
  fitLabelFont(lblDeviceState, {DeviceDetectedText, DeviceNotDetectedText});
  lblDeviceState->setAlignment(Qt::AlignCenter);
  lblDeviceState->setAutoFillBackground(true);
  showDetectionColours(lblDeviceState, true);
  lblDeviceState->setText(DeviceDetectedText);
}

void TfmMain::buildGeneratorPanel(const GeneratorView& g) {
  const std::uint8_t n = g.number;
  const GeneratorPanelNames& names = PanelNames.at(n - 1u);
  const design::GeneratorPanel& designed = design::GeneratorPanels.at(n - 1u);
  g.panel = makePanel(centralWidget(), names.panel, qtRect(designed.place), Bevel::Lowered);
  g.title = makePanelTitle(g.panel, names.title, designed.title);
  using panel::Role;
  g.enabled = makeButton<QCheckBox>(g.panel, "cbGenEnabled", {n, Role::Enabled});
  g.sine = makeButton<QRadioButton>(g.panel, "rbWfSinus", {n, Role::Sine});
  g.triangle = makeButton<QRadioButton>(g.panel, "rbWfTriangle", {n, Role::Triangle});
  g.square = makeButton<QRadioButton>(g.panel, "rbWfSquare", {n, Role::Square});
  // The exclusion that radio buttons of one parent have anyway, kept by a group: without one,
  // every check looks for the checked sibling among all the panel's children, twice, and a
  // streaming generator checks buttons thousands of times a second.
  auto* waveforms = new QButtonGroup(g.panel);
  for (QRadioButton* button : g.waveformButtons()) {
    waveforms->addButton(button);
  }
  g.freq = makeField(g.panel, "seFreq", {n, Role::Freq});
  g.phase = makeField(g.panel, "sePhase", {n, Role::Phase});
  g.amplitude = makeField(g.panel, "seAmplitude", {n, Role::Amplitude});
}

void TfmMain::buildStatusBar() {
  sbMain = new PanelStatusBar({design::StatusPanelWidth, design::StatusPanelWidth}, this);
  sbMain->setObjectName("sbMain");
  sbMain->setFixedHeight(design::StatusBarHeight);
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
  return field(id)->shows(value);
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
