// The window's texts from its string table: every text in English and in French, the French ones
// exactly the Qt window's translations (its .ts file, read here), so the two windows cannot drift
// apart; and the session's ends and the generator's state in both languages.
#include "win32-response/WindowTexts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "win32-response/SessionWords.h"
#include "win32-response/TextIds.h"
#include "win32-response/WideUtf8.h"

namespace {

// Built with a fixed language and decimal sign instead of forUser(), so the expectations below
// hold whatever language the user running the tests has.
const WindowTexts English{WindowLanguage::English, L"."};
const WindowTexts French{WindowLanguage::French, L","};

// Passed straight to stringTableText, past the fallback to English, so a text that one language
// lacks shows up as empty.
constexpr LANGID EnglishBlock = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr LANGID FrenchBlock = MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH);

// The texts only this window has: the Qt window's spin boxes never hold a number out of range.
const std::set<UINT> OwnTexts = {TEXT_OUT_OF_RANGE};

// Turns the five named XML entities back into characters. The order matters: &amp; comes last, so
// "&amp;lt;" ends as the literal "&lt;". Were it replaced first, the "&lt;" it leaves would then
// become "<".
std::string unescaped(std::string text) {
  static const std::pair<const char*, const char*> Entities[] = {
      {"&apos;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : Entities) {
    // Each replacement is one character, so at + 1 is just past it and its result is not read
    // again: "&amp;amp;" becomes "&amp;", not "&".
    for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, std::string(entity).size(), character);
    }
  }
  return text;
}

// Each source text of the Qt window's French translations, with the translations it has there.
std::map<std::string, std::set<std::string>> qtTranslations() {
  // A file that cannot be opened reads as an empty string, which gives an empty map; the caller
  // has to check for that.
  std::ifstream file(TIVOLAN_FRENCH_TRANSLATIONS, std::ios::binary);
  const std::string ts{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::map<std::string, std::set<std::string>> translations;
  // Returns where the tag's content starts and sets end to where it stops. Without an opening tag
  // it returns npos and leaves end alone. The search runs on from the given position to the end of
  // the file, so it counts on each message holding its source and then its translation.
  const auto inside = [&](const std::string& tag, std::size_t from, std::size_t& end) {
    const auto open = ts.find('<' + tag, from);
    if (open == std::string::npos) {
      return std::string::npos;
    }
    // The opening tag is matched without its ">", so one with attributes is found too, and the
    // content starts after them.
    const auto start = ts.find('>', open) + 1;
    end = ts.find("</" + tag + '>', start);
    return start;
  };
  for (auto message = ts.find("<message"); message != std::string::npos;
       message = ts.find("<message", message + 1)) {
    std::size_t sourceEnd = 0;
    std::size_t translationEnd = 0;
    const auto source = inside("source", message, sourceEnd);
    const auto translation = inside("translation", sourceEnd, translationEnd);
    if (source == std::string::npos || translation == std::string::npos) {
      break;
    }
    // The same source text can occur in several messages with different translations, so they
    // gather in a set and none overwrites another.
    translations[unescaped(ts.substr(source, sourceEnd - source))].insert(
        unescaped(ts.substr(translation, translationEnd - translation)));
  }
  return translations;
}

TEST(WindowTexts, EveryTextIsThereInEnglishAndInFrench) {
  for (UINT id = TEXT_FIRST; id <= TEXT_LAST; ++id) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(stringTableText(id, EnglishBlock).empty());
    EXPECT_FALSE(stringTableText(id, FrenchBlock).empty());
  }
  // Guards the range itself: a text added just after TEXT_LAST without moving TEXT_LAST would be
  // skipped by the loops, and fails here.
  EXPECT_TRUE(stringTableText(TEXT_LAST + 1, EnglishBlock).empty());
  // A language without a block yields nothing, not another language's text; that is what gives the
  // checks for empty texts above their meaning.
  EXPECT_TRUE(stringTableText(TEXT_CAPTION, MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN)).empty());
}

TEST(WindowTexts, TheFrenchTextsAreTheQtWindowsTranslations) {
  const auto translations = qtTranslations();
  // Stops here when the file could not be read; otherwise the first text looked up would be blamed
  // as missing from the Qt window.
  ASSERT_GT(translations.size(), 40u) << "cannot read " << TIVOLAN_FRENCH_TRANSLATIONS;
  for (UINT id = TEXT_FIRST; id <= TEXT_LAST; ++id) {
    const std::string english = win32::Utf8FromWide(stringTableText(id, EnglishBlock));
    const std::string french = win32::Utf8FromWide(stringTableText(id, FrenchBlock));
    SCOPED_TRACE(english);
    const auto found = translations.find(english);
    // The exemption holds only while the Qt window lacks the text. Once it has it, this fails, and
    // the id should leave OwnTexts.
    if (OwnTexts.count(id) != 0) {
      EXPECT_EQ(found, translations.end()) << "the Qt window has it now: take its translation";
      continue;
    }
    // Has to be an ASSERT: the next line dereferences found, which must not be end().
    ASSERT_NE(found, translations.end()) << "the Qt window has no such text";
    // Where the Qt window translates one source in several ways, matching any one of them is
    // enough.
    EXPECT_EQ(found->second.count(french), 1u) << french;
  }
}

TEST(WindowTexts, ChoosesTheLanguageAndFallsBackToEnglish) {
  EXPECT_EQ(English.text(TEXT_START), L"Start");
  EXPECT_EQ(French.text(TEXT_START), L"D\u00e9marrer");
  EXPECT_EQ(French.text(TEXT_CAPTION), L"Tivolan \u2014 r\u00e9ponse en fr\u00e9quence");
  // No such text: nothing, in either language.
  EXPECT_EQ(French.text(TEXT_LAST + 1), L"");
  // Rounded to the places asked for, with no grouping of thousands; with 0 places the decimal sign
  // goes as well.
  EXPECT_EQ(English.number(-1234.5678, 2), L"-1234.57");
  EXPECT_EQ(French.number(-1234.5678, 2), L"-1234,57");
  EXPECT_EQ(French.number(20.0, 0), L"20");
}

// Each argument goes in once, where its number is: a device's name that holds "%2" stays as it is.
TEST(WindowTexts, FormatFillsEachPlaceOnceInOnePass) {
  // Filling the places one after another over the whole text would turn the inserted "%2" into 7
  // and give "Step 7 of 7".
  EXPECT_EQ(English.format(TEXT_STEP_OF, {L"%2", L"7", L"1.5"}), L"Step %2 of 7: 1.5 Hz");
  EXPECT_EQ(French.format(TEXT_READOUT_THD, {L"0,5", L"2", L"8"}),
            L", DHT 0,5 % (2 harmoniques sur 8)");
  // An argument missing leaves its place as written.
  EXPECT_EQ(English.format(TEXT_STOPPED_AFTER, {L"3"}), L"Stopped after step 3 of %2.");
}

TEST(SessionWords, WordTheSessionsEndsInBothLanguages) {
  // Fills every field whatever the kind, so a wording that picked up a value not meant for it
  // would show in the comparison.
  const auto end = [](SessionEnd::Kind kind, std::size_t measured, std::size_t steps) {
    SessionEnd e;
    e.kind = kind;
    e.measured = measured;
    e.steps = steps;
    e.input = "hw:1";
    e.reportWait = std::chrono::milliseconds(1000);
    e.silence = std::chrono::seconds(10);
    e.message = "a step of 0.050000 Hz synthesizes 0 Hz";
    return e;
  };
  struct Case {
    SessionEnd end;
    std::wstring english;
    std::wstring french;
  };
  // The counts differ by kind: Stopped names the last measured step (2 measured, "after step 2"),
  // while WriteFailed names the one after it (3 measured, "step 4").
  const Case cases[] = {
      {end(SessionEnd::Kind::Completed, 5, 5), L"Measured 5 steps.", L"5 points mesur\u00e9s."},
      {end(SessionEnd::Kind::Stopped, 2, 9), L"Stopped after step 2 of 9.",
       L"Arr\u00eat\u00e9 apr\u00e8s le point 2 sur 9."},
      {end(SessionEnd::Kind::GeneratorLost, 1, 3),
       L"The generator was unplugged after step 1 of 3.",
       L"Le g\u00e9n\u00e9rateur a \u00e9t\u00e9 d\u00e9branch\u00e9 apr\u00e8s le point 1 sur 3."},
      {end(SessionEnd::Kind::WriteFailed, 3, 9), L"The report of step 4 could not be written.",
       L"Le rapport du point 4 n'a pas pu \u00eatre \u00e9crit."},
      {end(SessionEnd::Kind::SilentCard, 0, 9),
       L"The capture device \"hw:1\" delivered nothing for 10 s.",
       L"Le p\u00e9riph\u00e9rique de capture \u00ab hw:1 \u00bb n'a rien fourni pendant 10 s."},
      {end(SessionEnd::Kind::StoppedWaiting, 0, 9), L"Stopped before the first step.",
       L"Arr\u00eat\u00e9 avant le premier point."},
      {end(SessionEnd::Kind::NoCapture, 0, 9), L"This build has no sound-card capture.",
       L"Cette version ne sait pas capturer le son d'une carte son."},
      // The lower layers' own words, as they are.
      {end(SessionEnd::Kind::PlanRefused, 0, 2), L"a step of 0.050000 Hz synthesizes 0 Hz",
       L"a step of 0.050000 Hz synthesizes 0 Hz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(win32::Utf8FromWide(c.english));
    EXPECT_EQ(sessionEndWords(English, c.end), c.english);
    EXPECT_EQ(sessionEndWords(French, c.end), c.french);
  }
  // Only the start is compared, up to the colon; the 1000 comes from reportWait.
  const std::wstring noReport = sessionEndWords(French, end(SessionEnd::Kind::NoFirstReport, 0, 2));
  EXPECT_EQ(noReport.rfind(L"Aucun rapport du g\u00e9n\u00e9rateur en 1000 ms : ", 0), 0u);

  // The device path holds "%1" itself, and it must come out as it is, not be taken for a place to
  // fill.
  EXPECT_EQ(generatorWords(French, {GeneratorState::Kind::Bound, "\\\\?\\hid#%1", {}}),
            L"G\u00e9n\u00e9rateur sur \\\\?\\hid#%1");
  EXPECT_EQ(generatorWords(English, {GeneratorState::Kind::Unplugged, {}, {}}),
            L"Generator unplugged");
  // The message is passed on as it stands, so it stays English even in the French window.
  EXPECT_EQ(generatorWords(French, {GeneratorState::Kind::NotBound, {}, "no generator found"}),
            L"no generator found");
}

}  // namespace
