// The binding rule of a program that binds one generator once (tivolanctl, the response window):
// the first generator that opens, or the device it was told to use whatever its product string, or
// the generator with the serial number it was told;
// plug and unplug are reported through the link's events as they happen, and a generator that
// arrives is bound while none is, once setBindOnArrival(true) asks for it.
#pragma once

#include <string>
#include <vector>

#include "base/Result.h"
#include "device/hid/HidDevice.h"
#include "link/GeneratorChoice.h"
#include "link/GeneratorLink.h"

// Why no generator could be bound, in the words the user reads.
struct BindProblem {
  std::string text;
};

class FirstThatOpensBinding {
 public:
  // Takes the controller's notifications of link; link must outlive the binding. choice names the
  // one device, or the one serial number, to take.
  explicit FirstThatOpensBinding(GeneratorLink& link, GeneratorChoice choice = {});
  // Releases the bound generator, without a word to the program, which is going.
  ~FirstThatOpensBinding();
  FirstThatOpensBinding(const FirstThatOpensBinding&) = delete;
  FirstThatOpensBinding& operator=(const FirstThatOpensBinding&) = delete;

  // Runs the first look at the devices and binds the first generator that opens.
  base::Result<void, BindProblem> bind();
  // While none is bound, a generator that arrives is bound.
  void setBindOnArrival(bool bind) { bindOnArrival_ = bind; }
  // True once the bound generator has gone.
  bool lostGenerator() const { return lost_; }
  // The bound device's node, kept after it has gone.
  const std::string& boundNode() const { return boundNode_; }

 private:
  // The generator by the link's identity check that the choice admits, or with a device path,
  // that device alone.
  bool takes(hid::HidDevice& device);
  bool tryBind(hid::HidDevice& device);
  void release();

  GeneratorLink& link_;
  const GeneratorChoice choice_;
  std::vector<hid::HidDevice*> candidates_;  // generators seen arriving, in listing order
  std::vector<std::string> problems_;
  std::string boundNode_;
  bool bindOnArrival_ = false;
  bool started_ = false;
  bool lost_ = false;
};
