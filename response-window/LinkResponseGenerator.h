// The measurement driver's generator: the window's link.
#pragma once

#include "link/GeneratorLink.h"
#include "response/ResponseSeams.h"

// Hands each report to the link and counts only SendOutcome::Written as sent. The link is
// borrowed, so it must outlive this object.
class LinkResponseGenerator final : public ResponseGenerator {
 public:
  explicit LinkResponseGenerator(GeneratorLink& link) : link_(link) {}
  bool send(const TReportBuffer& report) override {
    return link_.SendControlReport(report) == SendOutcome::Written;
  }
  bool lost() const override { return link_.lostGenerator(); }

 private:
  GeneratorLink& link_;
};
