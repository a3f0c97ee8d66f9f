/*
 * Translates between the dialect's words and the generator's settings, in both directions, without
 * touching any generator state. Going in, the parsed parameters of one command are walked by key,
 * each value is checked by a small helper, and the result is a change whose optional fields stay
 * empty when the client did not give them. The first bad key or value ends the walk with its
 * error, so a caller gets a whole change or none. Going out, the answers are built from the
 * caller's waveform, frequency and on/off state, with the fixed settings filled in as constants.
 */
#include "scpi/ScopeDialect.h"

#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <numbers>
#include <utility>

#include "protocol/Waveform.h"
#include "scpi/FrequencyValue.h"
#include "scpi/NumericValue.h"

namespace scpi::scope {

namespace {

using Kind = Parameter::Kind;

// The generator's level is the one its state has held since start-up, 0 dBu (1 mW into 600 Ω:
// 0.775 V rms), which a sine reaches at 2.191 V peak to peak. The dialect gives levels in
// volts peak to peak.
constexpr double LevelVoltsRms = 0.7745966692414834;
// A sine's peak to peak is 2√2 times its rms value: 2 × 1.41421 × 0.774597 = 2.19089.
constexpr double LevelVoltsPeakToPeak = 2.0 * std::numbers::sqrt2 * LevelVoltsRms;

// A waveform's word in the dialect.
constexpr std::string_view waveformWord(Waveform waveform) {
  switch (waveform) {
    case Waveform::Sine:
      return "SINE";
    case Waveform::Triangle:
      return "RAMP";
    case Waveform::Square:
      return "SQUARE";
  }
  return "ARB";
}

// The failure it returns converts to whichever Result the calling function gives, so one helper
// serves them all.
base::Failure<Error> refuse(ErrorCode code, std::string detail) {
  return base::fail(Error{code, std::move(detail)});
}

// A key's value: the parameter after it.
base::Result<const Parameter*, Error> valueOf(const std::vector<Parameter>& parameters,
                                              std::size_t key) {
  // A key in last place has nothing after it: with three parameters, key 2 gives 3 >= 3 and is
  // refused. The pointer returned otherwise leads into the caller's vector and is good only as
  // long as that is.
  if (key + 1 >= parameters.size()) {
    return refuse(ErrorCode::MissingParameter, parameters[key].text + " without its value");
  }
  return &parameters[key + 1];
}

// A number with one of the suffixes a setting takes (the first: none).
base::Result<double, Error> numberIn(const Parameter& value, std::string_view key,
                                     std::initializer_list<std::string_view> suffixes) {
  // The kind comes first: finiteNumber needs a numeric parameter, and another kind would still
  // hold the default number 0.
  if (value.kind != Kind::Numeric) {
    return refuse(ErrorCode::DataTypeError, std::string(key) + " takes a number");
  }
  bool known = false;
  for (const auto suffix : suffixes) {
    // The parser has upper-cased the suffix, so "2 v" matches "V"; a bare number has an empty
    // suffix and matches the empty entry.
    known = known || value.suffix == suffix;
  }
  if (!known) {
    return refuse(ErrorCode::InvalidSuffix, std::string(key) + " " + value.suffix);
  }
  return finiteNumber(value, std::string(key) + " takes a finite number");
}

base::Result<std::uint16_t, Error> waveformValue(const Parameter& value) {
  if (value.kind == Kind::Character) {
    // Matching through the waveform table gives the control word together with the name. The
    // client's word is already upper-cased, so an exact comparison is enough.
    for (const auto& row : WaveformWords) {
      if (value.text == waveformWord(row.waveform)) {
        return row.ctrlWord;
      }
    }
  }
  const std::string given = value.kind == Kind::Numeric ? "a number" : value.text;
  return refuse(ErrorCode::IllegalParameterValue,
                "WVTP " + given + ": the generator makes SINE, SQUARE and RAMP");
}

base::Result<double, Error> frequencyValue(const Parameter& value) {
  if (value.kind != Kind::Numeric) {
    return refuse(ErrorCode::DataTypeError, "FRQ takes a number");
  }
  return frequencyNumber(value);
}

base::Result<void, Error> loadValue(const Parameter& value) {
  // HZ standing alone parses as a word, while "50 HZ" parses as a number with a suffix and is
  // refused further down as an invalid one.
  if (value.kind == Kind::Character && value.text == "HZ") {
    return {};  // high impedance
  }
  if (value.kind != Kind::Numeric) {
    return refuse(ErrorCode::IllegalParameterValue, "LOAD takes ohms or HZ");
  }
  // The ohms are checked for form and then dropped, since the load changes nothing here.
  if (const auto ohms = numberIn(value, "LOAD", {"", "OHM"}); !ohms) {
    return base::fail(ohms.problem());
  }
  return {};
}

// A frequency in hertz as the dialect writes it, in as few digits as give the value back:
// 15000, 10.8890427. Every frequency here fits the report, so 64 characters always hold it.
std::string hertzText(double hz) {
  char text[64];
  // Fixed notation keeps 15000 from becoming 1.5e+04. to_chars writes no terminating zero, so the
  // string is built up to end.
  const auto [end, error] = std::to_chars(text, text + sizeof text, hz, std::chars_format::fixed);
  return error == std::errc{} ? std::string(text, end) : std::string("0");
}

std::string keyError(const Parameter& key) {
  return key.kind == Kind::Character ? key.text : std::string("a number or a string");
}

}  // namespace

std::string_view fixedSettingNote(FixedSetting setting) {
  switch (setting) {
    case FixedSetting::Amplitude:
      return "AMP taken: the generator's level is fixed (0 dBu, 2.191 Vpp for a sine)";
    case FixedSetting::Offset:
      return "OFST taken: the generator's output has no offset";
    case FixedSetting::Phase:
      return "PHSE taken: the generator's phase is not the report's to set";
    case FixedSetting::Load:
      return "LOAD taken: the generator's level does not depend on its load";
    case FixedSetting::Polarity:
      return "PLRT taken: the generator's output is not inverted";
  }
  return "setting taken as the generator has it";
}

base::Result<BasicWaveChange, Error> basicWaveChange(const std::vector<Parameter>& parameters) {
  if (parameters.empty()) {
    return refuse(ErrorCode::MissingParameter, "BSWV takes key,value pairs");
  }
  BasicWaveChange change;
  // Keys sit at even positions: in WVTP,SINE,FRQ,15000 they are 0 and 2. A key given twice
  // overwrites the earlier waveform or frequency, while a fixed setting is listed once for each
  // time it is given.
  for (std::size_t key = 0; key < parameters.size(); key += 2) {
    const Parameter& name = parameters[key];
    if (name.kind != Kind::Character) {
      return refuse(ErrorCode::DataTypeError, "a BSWV key, not " + keyError(name));
    }
    const auto value = valueOf(parameters, key);
    if (!value) {
      return base::fail(value.problem());
    }
    // The first star opens the Result, the second follows its pointer into parameters.
    const Parameter& given = **value;
    if (name.text == "WVTP") {
      const auto ctrlWord = waveformValue(given);
      if (!ctrlWord) {
        return base::fail(ctrlWord.problem());
      }
      change.ctrlWord = *ctrlWord;
    } else if (name.text == "FRQ") {
      const auto hz = frequencyValue(given);
      if (!hz) {
        return base::fail(hz.problem());
      }
      change.frequencyHz = *hz;
    } else if (name.text == "AMP" || name.text == "OFST" || name.text == "PHSE") {
      const bool phase = name.text == "PHSE";
      // The number is not kept, but it must still be well formed: AMP and OFST may carry V, PHSE
      // must be bare, so "PHSE,90V" is an invalid suffix.
      const auto number =
          phase ? numberIn(given, name.text, {""}) : numberIn(given, name.text, {"", "V"});
      if (!number) {
        return base::fail(number.problem());
      }
      change.taken.push_back(name.text == "AMP"    ? FixedSetting::Amplitude
                             : name.text == "OFST" ? FixedSetting::Offset
                                                   : FixedSetting::Phase);
    } else {
      return refuse(ErrorCode::IllegalParameterValue,
                    name.text + ": BSWV takes WVTP, FRQ, AMP, OFST and PHSE");
    }
  }
  return change;
}

base::Result<OutputChange, Error> outputChange(const std::vector<Parameter>& parameters) {
  if (parameters.empty()) {
    return refuse(ErrorCode::MissingParameter, "OUTP takes ON, OFF, LOAD or PLRT");
  }
  OutputChange change;
  // Steps by one, unlike the key,value walk of BSWV, because ON and OFF stand alone. If both are
  // given, the later one holds; if neither is, running stays empty and differs from off.
  for (std::size_t at = 0; at < parameters.size(); ++at) {
    const Parameter& word = parameters[at];
    if (word.kind != Kind::Character) {
      return refuse(ErrorCode::DataTypeError, "an OUTP word, not " + keyError(word));
    }
    if (word.text == "ON" || word.text == "OFF") {
      change.running = word.text == "ON";
      continue;
    }
    if (word.text != "LOAD" && word.text != "PLRT") {
      return refuse(ErrorCode::IllegalParameterValue,
                    word.text + ": OUTP takes ON, OFF, LOAD and PLRT");
    }
    const auto value = valueOf(parameters, at);
    if (!value) {
      return base::fail(value.problem());
    }
    // Steps over the value just read: in LOAD,50,ON the index goes from 0 to 1 here and to 2 in
    // the loop, reaching ON. Without this, 50 would be taken for a word and refused.
    ++at;
    if (word.text == "LOAD") {
      if (const auto load = loadValue(**value); !load) {
        return base::fail(load.problem());
      }
      change.taken.push_back(FixedSetting::Load);
    } else {
      const Parameter& polarity = **value;
      // NOR is the polarity the generator already has, so it can be taken without doing anything.
      if (polarity.kind != Kind::Character || polarity.text != "NOR") {
        return refuse(ErrorCode::IllegalParameterValue,
                      "PLRT: the generator's output cannot be inverted");
      }
      change.taken.push_back(FixedSetting::Polarity);
    }
  }
  return change;
}

namespace {

// "C1", appended rather than "C" + std::string: GCC 12 at -O3 warns of an overlapping copy there
// (-Wrestrict).
std::string channelHeader(int gen) {
  std::string header = "C";
  header += std::to_string(gen);
  return header;
}

}  // namespace

std::string basicWaveAnswer(int gen, std::uint16_t ctrlWord, double frequencyHz) {
  const auto waveform = waveformOf(ctrlWord);
  // A control word the panel never sends (something else set the generator) is none of the
  // dialect's named waveforms: ARB, its word for any other.
  std::string answer = channelHeader(gen);
  answer += ":BSWV WVTP,";
  answer += waveform ? waveformWord(*waveform) : "ARB";
  answer += ",FRQ,";
  answer += hertzText(frequencyHz);
  answer += "HZ,AMP,";
  char level[32];
  // Four significant digits turn 2.19089 into 2.191.
  std::snprintf(level, sizeof level, "%.4g", LevelVoltsPeakToPeak);
  answer += level;
  answer += "V,OFST,0V,PHSE,0";
  // The generator's square and triangle are symmetric, as the dialect says of each.
  if (waveform == Waveform::Square) {
    answer += ",DUTY,50";
  } else if (waveform == Waveform::Triangle) {
    answer += ",SYM,50";
  }
  return answer;
}

std::string outputAnswer(int gen, bool running) {
  std::string answer = channelHeader(gen);
  answer += ":OUTP ";
  answer += running ? "ON" : "OFF";
  // These are constants: after LOAD,50 has been taken, the answer still says HZ, high impedance.
  answer += ",LOAD,HZ,PLRT,NOR";
  return answer;
}

}  // namespace scpi::scope
