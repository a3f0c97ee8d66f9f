// The measurement driver's generator: the session's link and its binding.
#pragma once

#include "link/FirstThatOpensBinding.h"
#include "link/GeneratorLink.h"
#include "response/ResponseSeams.h"

// Passes the driver's reports to the session's link and answers from the binding whether the
// generator is gone. It holds both by reference, so link and binding must outlive it.
class LinkResponseGenerator final : public ResponseGenerator {
 public:
  LinkResponseGenerator(GeneratorLink& link, const FirstThatOpensBinding& binding)
      : link_(link), binding_(binding) {}
  bool send(const TReportBuffer& report) override { return link_.SendControlReport(report).ok(); }
  bool lost() const override { return binding_.lostGenerator(); }

 private:
  GeneratorLink& link_;
  const FirstThatOpensBinding& binding_;
};
