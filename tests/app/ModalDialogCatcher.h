// Watches for modal dialogs while it lives: each one that opens is noted with its text and
// closed again. A test that expects no dialog then fails instead of hanging in the dialog's own
// event loop, and a test that expects one can read what it said.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

class ModalDialogCatcher {
 public:
  ModalDialogCatcher() {
    // Any event loop serves the timer, the dialog's own included.
    timer_.setInterval(CheckIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { closeOpenDialog(); });
    timer_.start();
  }

  // The text of every dialog closed so far, in order.
  const QStringList& texts() const { return texts_; }

 private:
  static constexpr int CheckIntervalMs = 20;

  void closeOpenDialog() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
      return;
    }
    const auto* box = qobject_cast<QMessageBox*>(modal);
    texts_ << (box != nullptr ? box->text() : modal->windowTitle());
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  }

  QTimer timer_;
  QStringList texts_;
};
