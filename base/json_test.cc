/*
 * Checks the JSON reader, the in-place walks, case folding and the writer, first with tables of
 * input and expected result, then against node as a second implementation. Show prints a parsed
 * tree with its duplicates and number texts, which Encode would drop, so the reader's tables do
 * not depend on the writer. DocumentMaker builds a random value and its expected dump side by
 * side; the node test encodes the value, has node parse and dump it, and then feeds node's own
 * text back through Parse. Dump here and dump in the node script must give the same format byte
 * for byte, so a change to one needs the same change to the other.
 */
#include "base/json.h"
#include "base/json_walk.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>

#include "base/json_internal.h"
#include "testing/temp_dir.h"

namespace velt::json {
namespace {

namespace fs = std::filesystem;

// A value as text that keeps what the reader produced: members in document
// order with duplicates, numbers as written ("!" marks one out of range),
// strings between quotes with their bytes unescaped.
std::string Show(const Value& v) {
  switch (v.kind) {
    case Value::Kind::kNull:
      return "null";
    case Value::Kind::kBool:
      return v.boolean ? "true" : "false";
    case Value::Kind::kNumber:
      // Prints the text, not the double, so that 1E+2 and 100 stay distinct. A number made by
      // Number() has no text and would show as nothing.
      return v.text + (v.out_of_range ? "!" : "");
    case Value::Kind::kInteger:
      return std::to_string(v.integer);
    case Value::Kind::kString:
      return "\"" + v.text + "\"";
    case Value::Kind::kRaw:
      // The prefix keeps an unparsed value apart from a parsed tree of the same text.
      return "raw " + v.text;
    case Value::Kind::kArray: {
      std::string s = "[";
      for (size_t i = 0; i < v.items.size(); ++i) s += (i ? "," : "") + Show(v.items[i]);
      return s + "]";
    }
    case Value::Kind::kObject: {
      std::string s = "{";
      for (size_t i = 0; i < v.members.size(); ++i) {
        // The separator carries the opening quote of the name: a first member adds "a":1 and a
        // second one ,"b":2. Names go in unescaped, like strings.
        s += (i ? ",\"" : "\"") + v.members[i].name + "\":" + Show(v.members[i].value);
      }
      return s + "}";
    }
  }
  // Reached only by a kind outside the enumerators. The switch has no default label, so a compiler
  // that warns about unhandled enumerators points here when a Kind is added.
  return "?";
}

// Parse must build the expected tree and Validate must accept the same text. The last case nests
// 1000 deep, the deepest that is allowed; RejectsInvalidTexts has the 1001st bracket. In the case
// with two high surrogates before a low one, the first stands alone and becomes U+FFFD, while the
// second pairs up to U+10000.
TEST(JsonParseTest, ReadsValidTexts) {
  struct {
    std::string in;
    std::string want;
  } cases[] = {
      {"null", "null"},
      {" \t\r\ntrue \n", "true"},
      {"false", "false"},
      {"[1,-0,1.5e3,1E+2,-12.25e-1]", "[1,-0,1.5e3,1E+2,-12.25e-1]"},
      {"[ ]", "[]"},
      {"{ }", "{}"},
      {"[[],{},[{\"x\":[null]}]]", "[[],{},[{\"x\":[null]}]]"},
      {"{ \"a\" : 1 , \"b\" : [ true , false ] }", "{\"a\":1,\"b\":[true,false]}"},
      // Duplicates stay, in document order; names keep their case.
      {"{\"a\":1,\"A\":2,\"a\":3}", "{\"a\":1,\"A\":2,\"a\":3}"},
      {"{\"\":0}", "{\"\":0}"},
      // Escapes.
      {R"("\"\\\/\b\f\n\r\t")", "\"\"\\/\b\f\n\r\t\""},
      {R"("\u00e9\u20AC\u0000")", std::string("\"\xc3\xa9\xe2\x82\xac\0\"", 8)},
      {R"("\ud83d\ude00")", "\"\xf0\x9f\x98\x80\""},
      // Escaped surrogates without their other half become U+FFFD.
      {R"("\ud800")", "\"\xef\xbf\xbd\""},
      {R"("\udc00x")", "\"\xef\xbf\xbdx\""},
      {R"("\ud800\u0041")",
       "\"\xef\xbf\xbd"
       "A\""},
      {R"("\ud800\ud800\udc00")", "\"\xef\xbf\xbd\xf0\x90\x80\x80\""},
      {R"("\ude00\ud83d")", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
      // Each byte that is not part of valid UTF-8 becomes U+FFFD.
      {"\"a\xff"
       "b\"",
       "\"a\xef\xbf\xbd"
       "b\""},
      {"\"\xc3\"", "\"\xef\xbf\xbd\""},
      {"\"\xe2\x82\"", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\"\xc0\xaf\"", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\"\xed\xa0\x80\"", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\"\xf4\x90\x80\x80\"", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"{\"\xff\":\"\x80\"}", "{\"\xef\xbf\xbd\":\"\xef\xbf\xbd\"}"},
      // Valid UTF-8 at the edges stays as it is, and so do DEL and U+2028.
      {"\"\xc2\x80\xf4\x8f\xbf\xbf\xef\xbf\xbd\x7f\xe2\x80\xa8\"",
       "\"\xc2\x80\xf4\x8f\xbf\xbf\xef\xbf\xbd\x7f\xe2\x80\xa8\""},
      // Beyond the range of a double is not a syntax error; underflow is
      // not out of range at all.
      {"[1e999,-1e400,1.7976931348623159e308,1e-400]",
       "[1e999!,-1e400!,1.7976931348623159e308!,1e-400]"},
      {"1.7976931348623158e308", "1.7976931348623158e308"},
      {std::string(1000, '[') + std::string(1000, ']'),
       std::string(1000, '[') + std::string(1000, ']')},
  };
  for (const auto& c : cases) {
    Result<Value> v = Parse(c.in);
    // Stops the test before the value is dereferenced below. The streamed message is evaluated
    // only when the assertion fails, so error() is not called on a result that holds a value.
    ASSERT_TRUE(v) << c.in << ": " << v.error().message;
    EXPECT_EQ(Show(*v), c.want) << c.in;
    EXPECT_TRUE(Validate(c.in)) << c.in;
  }
}

// The two cases around 1.797693134862315e308 sit on either side of the point where rounding turns
// into overflow: the one ending in 8 still rounds down to DBL_MAX, the one ending in 9 becomes
// infinity with out_of_range set. 1e-400 underflows to zero and is in range.
TEST(JsonParseTest, NumbersAreDoubles) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct {
    const char* in;
    double want;
    bool out_of_range;
  } cases[] = {
      {"0.1", 0.1, false},
      {"-12.25e-1", -1.225, false},
      {"1E+2", 100, false},
      {"4.9e-324", 5e-324, false},
      {"1e-400", 0, false},
      {"1.7976931348623158e308", DBL_MAX, false},
      {"1.7976931348623159e308", kInf, true},
      {"1e999", kInf, true},
      {"-1e400", -kInf, true},
      {"123456789012345678901234567890", 1.2345678901234568e29, false},
  };
  for (const auto& c : cases) {
    Result<Value> v = Parse(c.in);
    ASSERT_TRUE(v) << c.in << ": " << v.error().message;
    EXPECT_EQ(v->kind, Value::Kind::kNumber) << c.in;
    // An exact comparison without tolerance: the reader must give the nearest double, not one
    // close to it.
    EXPECT_EQ(v->number, c.want) << c.in;
    EXPECT_EQ(v->out_of_range, c.out_of_range) << c.in;
    EXPECT_EQ(v->text, c.in);
  }
  // Negative zero has its own check because -0.0 == 0.0, so a lost sign would pass the comparison
  // in the loop.
  Result<Value> neg_zero = Parse("-0");
  ASSERT_TRUE(neg_zero);
  EXPECT_TRUE(std::signbit(neg_zero->number));
}

// Pins the exact message of each error. Offsets count bytes from 0 and name the first byte that
// cannot continue the text: in {"a":1}x the object takes bytes 0 to 6, so the x is at 7. In 01 the
// 0 is already a whole number, which makes the 1 trailing data and not part of a numeric literal.
TEST(JsonParseTest, RejectsInvalidTexts) {
  // Shared by every text that stops too early, whether between tokens or inside one, and without
  // an offset.
  const std::string kEnd = "unexpected end of JSON input";
  struct {
    std::string in;
    std::string want;
  } cases[] = {
      {"", kEnd},
      {" \n ", kEnd},
      {"[1,2", kEnd},
      {"{\"a\":", kEnd},
      {"{\"a\"", kEnd},
      {"\"abc", kEnd},
      {"\"\\u12", kEnd},
      {"\"\\", kEnd},
      {"-", kEnd},
      {"1.", kEnd},
      {"1e+", kEnd},
      {"tru", kEnd},
      {"{\"a\":1}x", "invalid character 'x' after top-level value at offset 7"},
      {"1 2", "invalid character '2' after top-level value at offset 2"},
      {"01", "invalid character '1' after top-level value at offset 1"},
      {std::string("null\0", 5), "invalid character '\\x00' after top-level value at offset 4"},
      {"[1,]", "invalid character ']' looking for beginning of value at offset 3"},
      {"[1 2]", "invalid character '2' after array element at offset 3"},
      {"{\"a\" 1}", "invalid character '1' after object key at offset 5"},
      {"{\"a\":1 \"b\":2}", "invalid character '\"' after object key:value pair at offset 7"},
      {"{\"a\":1,}",
       "invalid character '}' looking for beginning of object key string at offset 7"},
      {"{a:1}", "invalid character 'a' looking for beginning of object key string at offset 1"},
      {"{'a':1}", "invalid character '\\'' looking for beginning of object key string at offset 1"},
      {"+1", "invalid character '+' looking for beginning of value at offset 0"},
      {".5", "invalid character '.' looking for beginning of value at offset 0"},
      {"NaN", "invalid character 'N' looking for beginning of value at offset 0"},
      {"\xef\xbb\xbfnull", "invalid character '\\xef' looking for beginning of value at offset 0"},
      {"-a", "invalid character 'a' in numeric literal at offset 1"},
      {"1.x", "invalid character 'x' after decimal point in numeric literal at offset 2"},
      {"1e+x", "invalid character 'x' in exponent of numeric literal at offset 3"},
      {"trux", "invalid character 'x' in literal true (expecting 'e') at offset 3"},
      {"nulL", "invalid character 'L' in literal null (expecting 'l') at offset 3"},
      {"\"a\nb\"", "invalid character '\\n' in string literal at offset 2"},
      {"\"\\x\"", "invalid character 'x' in string escape code at offset 2"},
      {"\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape at offset 5"},
      {"\"\\ud800\\uzzzz\"",
       "invalid character 'z' in \\u hexadecimal character escape at offset 9"},
      {std::string(1001, '['), "exceeded max depth of 1000 at offset 1000"},
  };
  for (const auto& c : cases) {
    Result<Value> v = Parse(c.in);
    ASSERT_FALSE(v) << c.in << " parsed as " << Show(*v);
    EXPECT_EQ(v.error().message, c.want) << c.in;
    // Validate reads the text without building a tree, so its message is compared too: a rule
    // changed for one of the two and not for the other shows up here.
    Result<> valid = Validate(c.in);
    ASSERT_FALSE(valid) << c.in;
    EXPECT_EQ(valid.error().message, c.want) << c.in;
  }
}

TEST(JsonParseTest, CheckNumbersFindsTheFirstOutOfRange) {
  // An annotation file may keep such a number in its metadata, which then
  // cannot be used, while the rest of the file still reads.
  Result<Value> v = Parse(R"([{"x":[1,1e999,-1e400]},[0,1e308,1e-999,1,[]]])");
  ASSERT_TRUE(v) << v.error().message;
  // Both 1e999 and -1e400 are out of range; the message must name the one that comes first in the
  // document.
  Result<> whole = CheckNumbers(*v);
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error().message, "number 1e999 is beyond the range of a double");
  // The second item passes although it holds 1e-999, because underflow reads as zero, and 1e308 is
  // still below DBL_MAX.
  EXPECT_TRUE(CheckNumbers(v->items[1]));
  EXPECT_TRUE(CheckNumbers(Value::Number(1)));
  // The same over the text, and inside a value kept as its text; digits in
  // strings are no numbers.
  Result<> text = CheckNumbers(std::string_view(R"([{"1e999":"-1e999","x":[1,1e999,-1e400]}])"));
  // The string -1e999 comes before the real number, so a check that took strings for numbers would
  // name it in the message.
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message, "number 1e999 is beyond the range of a double");
  // The tree holds no number of its own here; the failure can come only from looking into the raw
  // text two levels down.
  Result<> raw = CheckNumbers(Value::Array({Value::Raw(R"([0,{"a":-1e400}])")}));
  ASSERT_FALSE(raw);
  EXPECT_EQ(raw.error().message, "number -1e400 is beyond the range of a double");
  // The numbers that would be out of range are all inside strings or names, and -0.5e-999
  // underflows to zero, so nothing is left to report.
  EXPECT_TRUE(CheckNumbers(std::string_view(R"(["1e999",{"1e999":1e308}, -0.5e-999])")));
}

TEST(JsonWalkTest, WalksPartsInPlace) {
  // The strings hold commas, brackets and escaped quotes that a walk must not take for structure,
  // and the white space around the elements is uneven.
  const std::string text = R"([ 1 , "a,]\"}" ,{"k\"":[1,{"x":"]"}], "" : null } ,[],-2.5e+3,true])";
  // A mistake in the test text fails here and not as puzzling parts further down.
  ASSERT_TRUE(Validate(text));
  // The views point into text, which therefore has to outlive them.
  std::vector<std::string_view> elements;
  ElementWalk walk(text);
  for (std::string_view e; walk.Next(e);) elements.push_back(e);
  // White space around an element is left out, but white space inside one stays: the object keeps
  // the blanks around its second member's colon. The ] and } inside strings end nothing.
  EXPECT_EQ(elements, (std::vector<std::string_view>{"1", R"("a,]\"}")",
                                                     R"({"k\"":[1,{"x":"]"}], "" : null })", "[]",
                                                     "-2.5e+3", "true"}));
  std::vector<Value::Kind> kinds;
  for (std::string_view e : elements) kinds.push_back(KindOf(e));
  EXPECT_EQ(kinds, (std::vector<Value::Kind>{Value::Kind::kNumber, Value::Kind::kString,
                                             Value::Kind::kObject, Value::Kind::kArray,
                                             Value::Kind::kNumber, Value::Kind::kBool}));
  // StringOf takes the text with its quotes and gives the decoded string, so \" becomes a plain
  // quote.
  EXPECT_EQ(StringOf(elements[1]), "a,]\"}");

  std::vector<std::string> members;
  MemberWalk members_walk(elements[2]);
  for (std::string_view name, value; members_walk.Next(name, value);) {
    members.push_back(StringOf(name) + "=" + std::string(value));
  }
  // Names are decoded for the comparison, while values stay as their JSON text. The second member
  // has the empty name, so its entry starts with the equals sign.
  EXPECT_EQ(members, (std::vector<std::string>{R"(k"=[1,{"x":"]"}])", "=null"}));

  ElementWalk empty("[ ]");
  std::string_view none;
  EXPECT_FALSE(empty.Next(none));
  MemberWalk empty_object("{\n}");
  // Only the return value matters here, so one view serves for both outputs.
  EXPECT_FALSE(empty_object.Next(none, none));

  EXPECT_EQ(Shallow(elements[0]).number, 1);
  // Shallow reads a scalar in full but leaves an object as its text; KindName then still reports
  // an object, since it goes by the text of a raw value.
  EXPECT_EQ(Shallow(elements[2]).kind, Value::Kind::kRaw);
  EXPECT_EQ(KindName(Shallow(elements[2])), "object");
  EXPECT_EQ(KindName(elements[3]), "array");
}

TEST(JsonWalkTest, RawValuesWriteAsTheirTrees) {
  // Every rule of Encode holds for a value kept as its text: names sorted
  // and the last duplicate winning at every depth (escaped names included),
  // numbers kept when their shortest form would change them, strings
  // re-escaped, invalid UTF-8 replaced, space dropped.
  const std::string texts[] = {
      R"({"b":1,"a":{"z":[3,{"y":1,"x":2,"y":0}],"\u0061":true},"a":{"q":null}})",
      R"([ 12345678901234567891 , 0.10, 1E2, -0.0, 1e-400, "<&>\u2028\ud800" ])",
      "{\"\xff\":1,\"\xef\xbf\xbd\":2,\"a\\u0000\":\"\xc3\xa9\xe2\x82\"}",
      R"({"":{},"e":[],"n":[[[[]]],{"k":{"k":{"k":"v"}}}]})",
      "\"just a string\"",
      "-12.5e-1",
  };
  for (const std::string& text : texts) {
    ASSERT_TRUE(Validate(text)) << text;
    // The tree's output serves as the reference. It shows only that both routes agree; what the
    // output must be is fixed by the JsonEncodeTest tables. Validate accepted the text above, so
    // the result of Parse is used unchecked. In the third text the names \xff and U+FFFD are
    // written alike, so the later value, 2, wins on both routes.
    Result<std::string> from_tree = Encode(*Parse(text));
    ASSERT_TRUE(from_tree) << text;
    Result<std::string> from_text = Encode(Value::Raw(text));
    ASSERT_TRUE(from_text) << text << ": " << from_text.error().message;
    EXPECT_EQ(*from_text, *from_tree) << text;
  }
  // EncodeText parses the scalar 1e999 on its own and Encode refuses it; the error passes back
  // through the object and both arrays, and the partly built output is dropped.
  Result<std::string> big = Encode(Value::Array({Value::Raw(R"([1,{"a":1e999}])")}));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message, "number 1e999 is beyond the range of a double");
}

TEST(JsonParseTest, FindTakesTheLastExactName) {
  Result<Value> v = Parse(R"({"a":1,"A":2,"a":3})");
  ASSERT_TRUE(v);
  // An assertion and not an expectation, because the next line dereferences the pointer.
  ASSERT_NE(v->Find("a"), nullptr);
  EXPECT_EQ(v->Find("a")->text, "3");
  ASSERT_NE(v->Find("A"), nullptr);
  EXPECT_EQ(v->Find("A")->text, "2");
  EXPECT_EQ(v->Find("b"), nullptr);
  // On anything but an object Find gives a null pointer, so callers need not check the kind first.
  EXPECT_EQ(Value::Array({Value::Null()}).Find("a"), nullptr);
}

// The equal pairs come from simple folding, which maps one code point to one code point; pairs
// that need the full or the Turkic mappings must stay unequal. In rep against reps the loop ends
// with the shorter string, and the final length check makes the result false.
TEST(JsonFoldTest, SimpleCaseFolding) {
  struct {
    const char* a;
    const char* b;
    bool want;
  } cases[] = {
      {"rep", "rep", true},
      {"rep", "Rep", true},
      {"rep", "REP", true},
      {"threshold", "Threshold", true},
      {"members", "member\xc5\xbf", true},  // U+017F LATIN SMALL LETTER LONG S
      {"S", "\xc5\xbf", true},
      {"k", "\xe2\x84\xaa", true},  // U+212A KELVIN SIGN
      {"K", "\xe2\x84\xaa", true},
      {"\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\x89", true},  // Été, éTÉ
      {"\xce\xa3", "\xcf\x82", true},                    // Σ, ς
      {"\xcf\x83", "\xcf\x82", true},                    // σ, ς
      {"\xe1\xba\x9e", "\xc3\x9f", true},                // ẞ, ß (status S)
      {"\xe1\x8e\xa0", "\xea\xad\xb0", true},            // Cherokee Ꭰ, ꭰ
      {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8", true},    // Deseret 𐐀, 𐐨
      {"", "", true},
      {"rep", "reps", false},
      {"reps", "rep", false},
      {"rep", "rap", false},
      {"a-b", "a_b", false},
      {"\xc3\x9f", "ss", false},     // ß: full folding only
      {"\xc4\xb0", "i", false},      // İ: Turkic folding only
      {"k", "\xe2\x84\xab", false},  // Å ANGSTROM SIGN
      {"\xc5\xbf", "t", false},
  };
  for (const auto& c : cases) {
    // Both orders are tried because the two strings advance by different amounts. For k against
    // U+212A the first index moves by 1 byte and the second by 3, and both must end up at the end
    // of their strings.
    EXPECT_EQ(FoldEqual(c.a, c.b), c.want) << c.a << " vs " << c.b;
    EXPECT_EQ(FoldEqual(c.b, c.a), c.want) << c.b << " vs " << c.a;
  }
}

Value Object(std::vector<Member> members) { return Value::Object(std::move(members)); }
// Carries no number text, so Encode writes it from the double alone.
Value Num(double d) { return Value::Number(d); }
Value str(std::string s) { return Value::String(std::move(s)); }

// The number cases sit on both sides of the switch to exponent form. 1.7e-6 has the digits 17 and
// exponent -6, which gives "0.", five zeros and 17; 1.2345678901234568e20 has 17 digits and gets
// 20 + 1 - 17 = 4 zeros appended. Names sort as bytes, so B (0x42) comes before _ (0x5F), a (0x61)
// and é (0xC3).
TEST(JsonEncodeTest, WritesCompactSortedText) {
  struct {
    // Used only in failure messages, to tell the cases apart.
    const char* name;
    Value v;
    std::string want;
  } cases[] = {
      {"zero", Num(0), "0"},
      {"negative zero", Num(-0.0), "-0"},
      {"integral", Num(4000), "4000"},
      {"half", Num(0.5), "0.5"},
      {"tenth", Num(0.1), "0.1"},
      {"sum", Num(0.1 + 0.2), "0.30000000000000004"},
      {"third", Num(-1.0 / 3), "-0.3333333333333333"},
      {"small plain", Num(1e-6), "0.000001"},
      {"small plain digits", Num(1.7e-6), "0.0000017"},
      {"below plain", Num(1e-7), "1e-7"},
      {"below plain digits", Num(-1.5e-7), "-1.5e-7"},
      {"just below 1e-6", Num(std::nextafter(1e-6, 0.0)), "9.999999999999997e-7"},
      {"large plain", Num(1e20), "100000000000000000000"},
      {"large plain digits", Num(1.2345678901234568e20), "123456789012345680000"},
      {"just below 1e21", Num(std::nextafter(1e21, 0.0)), "999999999999999900000"},
      {"above plain", Num(1e21), "1e+21"},
      {"huge", Num(-2.5e300), "-2.5e+300"},
      {"max", Num(DBL_MAX), "1.7976931348623157e+308"},
      {"subnormal", Num(5e-324), "5e-324"},
      {"integer", Value::Integer(-42), "-42"},
      {"integer min", Value::Integer(INT64_MIN), "-9223372036854775808"},
      {"integer max", Value::Integer(INT64_MAX), "9223372036854775807"},
      {"literals", Value::Array({Value::Null(), Value::Bool(true), Value::Bool(false)}),
       "[null,true,false]"},
      {"empty", Value::Array({Value::Array(), Object({}), str("")}), "[[],{},\"\"]"},
      {"escapes", str("\"\\/\b\f\n\r\t"), R"("\"\\/\b\f\n\r\t")"},
      {"control", str(std::string("\0\x01\x1f\x7f", 4)), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"html", str("<a href=\"x\">&</a>"), R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"line separators",
       str("a\xe2\x80\xa8"
           "b\xe2\x80\xa9"),
       R"("a\u2028b\u2029")"},
      {"other characters", str("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xe2\x80\xaa"),
       "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xe2\x80\xaa\""},
      {"invalid UTF-8",
       str("a\xff\xe2\x82"
           "b\xed\xa0\x80"),
       "\"a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
       "b\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"byte order of names",
       Object({{"b", Num(1)},
               {"a", Num(2)},
               {"_", Num(3)},
               {"B", Num(4)},
               {"", Num(5)},
               {"\xc3\xa9", Num(6)},
               {"z", Num(7)},
               {"aa", Num(8)}}),
       "{\"\":5,\"B\":4,\"_\":3,\"a\":2,\"aa\":8,\"b\":1,\"z\":7,\"\xc3\xa9\":6}"},
      {"last duplicate wins",
       Object({{"a", Num(1)}, {"b", Num(2)}, {"a", Num(3)}, {"a", Num(4)}, {"A", Num(5)}}),
       "{\"A\":5,\"a\":4,\"b\":2}"},
      {"names that write alike",
       Object({{"\xef\xbf\xbd", Num(1)}, {"\xff", Num(2)}, {"<", Num(3)}}),
       "{\"\\u003c\":3,\"\xef\xbf\xbd\":2}"},
      {"nested",
       Object({{"z", Value::Array(
                         {Object({{"y", Num(1)}, {"x", Object({{"q", Num(2)}, {"p", Num(3)}})}})})},
               {"m", Object({{"n", Value::Null()}})}}),
       R"({"m":{"n":null},"z":[{"x":{"p":3,"q":2},"y":1}]})"},
      {"annotation file",
       Value::Array({Object({{"Width", Value::Integer(4000)},
                             {"Operator", str("velt")},
                             {"Media", str("image")},
                             {"Height", Value::Integer(3000)}}),
                     Value::Array({Num(0), Num(4000), Num(0), Num(3000),
                                   Value::Array({Object({{"species", str("fox")},
                                                         {"certainty", Value::Integer(87)},
                                                         {"filter", str("velt-forest")}})})})}),
       R"([{"Height":3000,"Media":"image","Operator":"velt","Width":4000},[0,4000,0,3000,[{"certainty":87,"filter":"velt-forest","species":"fox"}]]])"},
  };
  for (const auto& c : cases) {
    Result<std::string> got = Encode(c.v);
    ASSERT_TRUE(got) << c.name << ": " << got.error().message;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

// The choice rests on comparing the two texts as decimals. 1E2 and 100 are both the digit 1 with
// exponent 3, so the short form is used. 9007199254740993 reads as the double 9007199254740992,
// whose digits differ, so the text is kept. The case with the very long negative exponent reads as
// -0, which has no digits, and is kept as well.
TEST(JsonEncodeTest, WritesNumbersReadWithTheirValue) {
  // A number read is written in the shortest form when that has its value
  // (3000, 0.10 as 0.1), and as read when the shortest form would change it.
  struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"3000", "3000"},
      {"0.10", "0.1"},
      {"0.1", "0.1"},
      {"1.0", "1"},
      {"1E2", "100"},
      {"1.0e2", "100"},
      {"-0.0", "-0"},
      {"0e999", "0"},
      {"5e-324", "5e-324"},
      {"4.9406564584124654e-324", "4.9406564584124654e-324"},
      {"1e21", "1e+21"},
      {"123456789012345680000", "123456789012345680000"},
      {"9007199254740993", "9007199254740993"},
      {"12345678901234567891", "12345678901234567891"},
      {"-9223372036854775809", "-9223372036854775809"},
      {"123456789012345678901234567890.5", "123456789012345678901234567890.5"},
      {"0.10000000000000000555", "0.10000000000000000555"},
      {"1e-400", "1e-400"},
      {"-1E-99999999999999999999999", "-1E-99999999999999999999999"},
  };
  for (const auto& c : cases) {
    // The number is read inside an object and an array, so its text has to survive parsing and
    // writing at depth, not just at the top.
    Result<Value> v = Parse(std::string("{\"a\":[") + c.in + "]}");
    ASSERT_TRUE(v) << c.in;
    Result<std::string> got = Encode(*v);
    ASSERT_TRUE(got) << c.in << ": " << got.error().message;
    EXPECT_EQ(*got, std::string("{\"a\":[") + c.want + "]}") << c.in;
  }
  // A number changed after it was read is written from its double.
  Result<Value> v = Parse("12345678901234567891");
  ASSERT_TRUE(v);
  // Leaves the old text in place. It no longer reads as the double 2, so Encode must ignore it.
  v->number = 2;
  EXPECT_EQ(Encode(*v).value_or("error"), "2");
}

TEST(JsonEncodeTest, RefusesNumbersJsonCannotHold) {
  // Parsing succeeds, since such a number is no syntax error; the refusal comes from Encode. Its
  // number is also an infinity, but out_of_range is tested first, so the message names the number
  // as written and not +Inf.
  Result<Value> big = Parse("[1e999]");
  ASSERT_TRUE(big);
  struct {
    const char* name;
    Value v;
    const char* want;
  } cases[] = {
      {"NaN", Num(std::nan("")), "unsupported value: NaN"},
      {"infinity", Object({{"Duration", Num(HUGE_VAL)}}), "unsupported value: +Inf"},
      {"negative infinity", Value::Array({Num(1), Num(-HUGE_VAL)}), "unsupported value: -Inf"},
      {"read out of range", *big, "number 1e999 is beyond the range of a double"},
  };
  for (const auto& c : cases) {
    Result<std::string> got = Encode(c.v);
    ASSERT_FALSE(got) << c.name << " gave " << *got;
    EXPECT_EQ(got.error().message, c.want) << c.name;
  }
}

// Round trips through node's JSON implementation, which knows nothing of
// this one. A document is compared as a canonical dump: null "n", true "t",
// false "f", a number "d" and the 16 hex digits of its bits, a string "s",
// its UTF-8 bytes in hex and ";", arrays in brackets, objects in braces with
// "hexname:value" sorted by the names' bytes (and so free of duplicates).
constexpr const char* kNodeScript = R"js(
const fs = require('fs');
const [docsPath, numsPath, outPath] = process.argv.slice(2);
const hex = (s) => Buffer.from(s, 'utf8').toString('hex');
function bits(x) { const b = Buffer.alloc(8); b.writeDoubleBE(x); return b.toString('hex'); }
function dump(v) {
  if (v === null) return 'n';
  if (v === true) return 't';
  if (v === false) return 'f';
  if (typeof v === 'number') return 'd' + bits(v);
  if (typeof v === 'string') return 's' + hex(v) + ';';
  if (Array.isArray(v)) return '[' + v.map(dump).join(',') + ']';
  const keys = Object.keys(v).sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
  return '{' + keys.map((k) => hex(k) + ':' + dump(v[k])).join(',') + '}';
}
const docs = fs.readFileSync(docsPath);
const out = [require('buffer').isUtf8(docs) ? 'utf8' : 'not utf8'];
for (const line of docs.toString('utf8').split('\n')) {
  if (line === '') continue;
  let v;
  try { v = JSON.parse(line); } catch (e) { out.push('error:' + e.message.replace(/\s/g, '_')); continue; }
  // node's own text of the value, which our reader must read as node does.
  const text = JSON.stringify(v, null, 1);
  out.push(dump(v) + ' ' + hex(text) + ' ' + dump(JSON.parse(text)));
}
for (const line of fs.readFileSync(numsPath, 'utf8').split('\n')) {
  if (line === '') continue;
  const x = Buffer.from(line, 'hex').readDoubleBE(0);
  out.push(Object.is(x, -0) ? '-0' : String(x));
}
fs.writeFileSync(outPath, out.join('\n') + '\n');
)js";

// Lower-case digits, as node's hex encoding gives them. Hex also keeps blanks and line breaks out
// of a dump, which the node test relies on when it splits lines into fields.
std::string HexBytes(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // The bytes are taken as unsigned: where char is signed, \xff would be -1 and the shift would
  // give a negative index.
  for (unsigned char c : s) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string FromHex(std::string_view h) {
  std::string out;
  // Takes two digits at a time; a last digit without a partner is left out.
  for (size_t i = 0; i + 1 < h.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// Most significant digit first, as writeDoubleBE lays out the bytes: 1.0 gives 3ff0000000000000.
// Comparing bits also tells -0 from 0, which == does not.
std::string BitsOf(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  // 16 digits and the terminating NUL.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(u));
  return buf;
}

// The canonical dump of a value our reader produced.
std::string Dump(const Value& v) {
  switch (v.kind) {
    case Value::Kind::kNull:
      return "n";
    case Value::Kind::kBool:
      return v.boolean ? "t" : "f";
    case Value::Kind::kNumber:
      return "d" + BitsOf(v.number);
    case Value::Kind::kInteger:
      // JavaScript reads each JSON number as a double, so an integer beyond 2^53 is rounded here
      // in the same way: INT64_MAX becomes 2^63.
      return "d" + BitsOf(static_cast<double>(v.integer));
    case Value::Kind::kString:
      return "s" + HexBytes(v.text) + ";";
    case Value::Kind::kRaw:
      return Dump(*Parse(v.text));
    case Value::Kind::kArray: {
      std::string s = "[";
      for (size_t i = 0; i < v.items.size(); ++i) s += (i ? "," : "") + Dump(v.items[i]);
      return s + "]";
    }
    case Value::Kind::kObject: {
      // Assigning by name lets a later duplicate replace an earlier one, as JSON.parse does, and
      // the map's order is by unsigned bytes, like Buffer.compare in the script.
      std::map<std::string, std::string> last;
      for (const Member& m : v.members) last[m.name] = Dump(m.value);
      std::string s = "{";
      // A size above 1 means that something already follows the opening brace, so a comma is due.
      for (const auto& [name, d] : last) s += (s.size() > 1 ? "," : "") + HexBytes(name) + ":" + d;
      return s + "}";
    }
  }
  return "?";
}

// Random documents together with the dump a correct writer's text must
// read back as, built from how each piece was made.
class DocumentMaker {
 public:
  // The dump describes what a reader gets back, not what the value holds: for a string of the
  // single byte \xff, value keeps that byte while want has efbfbd, the replacement character.
  struct Doc {
    Value value;
    std::string want;
  };

  Doc make(int depth = 0) {
    // From depth 4 on only the four scalar cases can be drawn, which ends the recursion: arrays
    // and objects occur at depths 0 to 3.
    switch (pick(depth >= 4 ? 4 : 6)) {
      case 0: {
        int k = pick(3);
        if (k == 0) return {Value::Null(), "n"};
        return {Value::Bool(k == 1), k == 1 ? "t" : "f"};
      }
      case 1: {
        double d = RandomDouble();
        return {Value::Number(d), "d" + BitsOf(d)};
      }
      case 2: {
        int64_t i = RandomInteger();
        // The value is written as an exact integer, but the reader sees the nearest double.
        return {Value::Integer(i), "d" + BitsOf(static_cast<double>(i))};
      }
      case 3: {
        auto [s, want] = RandomString();
        return {Value::String(s), "s" + HexBytes(want) + ";"};
      }
      case 4: {
        Doc d{Value::Array(), "["};
        for (int n = pick(5); n > 0; --n) {
          Doc item = make(depth + 1);
          d.value.items.push_back(std::move(item.value));
          // The item's dump is added in step with the item itself; the two must be kept in the
          // same order.
          d.want += (d.want.size() > 1 ? "," : "") + item.want;
        }
        d.want += "]";
        return d;
      }
      default: {
        // Names from a small pool, so that duplicates occur; "\xff" and
        // U+FFFD are written alike.
        static const char* kNames[] = {"a",
                                       "b",
                                       "A",
                                       "Z",
                                       "_",
                                       "",
                                       "ab",
                                       "\xc3\xa9",
                                       "k",
                                       "\xe2\x84\xaa",
                                       "1",
                                       "10",
                                       "2",
                                       "\xff",
                                       "\xef\xbf\xbd",
                                       "a<b",
                                       "\xf0\x9f\x98\x80",
                                       "\xef\xbf\xbf"};
        Doc d{Value::Object(), "{"};
        // Ordered by bytes, as the script sorts its keys. The pool holds names for which other
        // orders differ: by UTF-16 units U+1F600 (first unit D83D) would precede U+FFFF, while by
        // bytes EF precedes F0, and JavaScript lists keys such as 2 and 10 by number.
        std::map<std::string, std::string> last;
        for (int n = pick(6); n > 0; --n) {
          std::string name = kNames[pick(std::size(kNames))];
          Doc member = make(depth + 1);
          // The lone byte is filed under the name it is written as, so it counts as a duplicate of
          // a real U+FFFD member and the later of the two wins. k and U+212A remain two names,
          // because no folding applies here.
          last[name == "\xff" ? "\xef\xbf\xbd" : name] = member.want;
          d.value.members.push_back({name, std::move(member.value)});
        }
        for (const auto& [name, want] : last) {
          d.want += (d.want.size() > 1 ? "," : "") + HexBytes(name) + ":" + want;
        }
        d.want += "}";
        return d;
      }
    }
  }

  double RandomDouble() {
    switch (pick(5)) {
      case 0: {
        double d;
        // Any bit pattern will do except NaN and the infinities, which Encode refuses; those are
        // drawn again.
        do {
          uint64_t u = rng_();
          std::memcpy(&d, &u, sizeof d);
        } while (!std::isfinite(d));
        return d;
      }
      case 1:
        // Whole numbers from -1000000 to 1000000.
        return static_cast<double>(static_cast<int64_t>(rng_() % 2000001) - 1000000);
      case 2:
        // Values with up to three decimals, from 0 to 99.999.
        return static_cast<double>(rng_() % 100000) / 1000;
      case 3:
        // 1 to 1000 times a power of two from 2^-100 to 2^59, which reaches both sides of 1e-6 but
        // stays below 1e21.
        return std::ldexp(static_cast<double>(rng_() % 1000) + 1, pick(160) - 100);
      default: {
        // Holds the limits of the plain form with their neighbours, both zeros and the ends of the
        // range. The literal 9007199254740993.0 is itself rounded to the even neighbour
        // 9007199254740992.
        static const double kEdges[] = {0.0,
                                        -0.0,
                                        1e-6,
                                        std::nextafter(1e-6, 0.0),
                                        1e-7,
                                        1e21,
                                        std::nextafter(1e21, 0.0),
                                        1e20,
                                        5e-324,
                                        DBL_MAX,
                                        -DBL_MIN,
                                        9007199254740993.0,
                                        0.1,
                                        123456.789};
        return kEdges[pick(std::size(kEdges))];
      }
    }
  }

  int64_t RandomInteger() {
    if (pick(8) == 0) return pick(2) ? INT64_MIN : INT64_MAX;
    // The shift by 0 to 63 keeps the sign and spreads the sizes from full 64-bit values down to 0
    // and -1; without it nearly all integers would be huge.
    return static_cast<int64_t>(rng_()) >> pick(64);
  }

  // A string made of pieces, with the bytes a reader must get back.
  std::pair<std::string, std::string> RandomString() {
    // Bytes that are not valid UTF-8, and never join with a neighbour.
    static const char* kInvalid[] = {"\xff",
                                     "\xfe",
                                     "\x80",
                                     "\xbf",
                                     "\xc0\xaf",
                                     "\xc1\xbf",
                                     "\xed\xa0\x80",
                                     "\xed\xbf\xbf",
                                     "\xf4\x90\x80\x80",
                                     "\xf5\x80\x80\x80",
                                     "\xf8"};
    static const char* kSpecial[] = {
        "\"",           "\\",           "/",           "<", ">", "&", "\xe2\x80\xa8",
        "\xe2\x80\xa9", "\xef\xbb\xbf", "\xef\xbf\xbd"};
    std::string s;
    std::string want;
    for (int n = pick(9); n > 0; --n) {
      switch (pick(6)) {
        case 0: {
          // Printable ASCII, 0x20 to 0x7E.
          char c = static_cast<char>(0x20 + pick(0x5F));
          s += c;
          want += c;
          break;
        }
        case 1: {
          int c = pick(33);
          // The 32 control characters, and DEL for the last draw; the writer escapes the former
          // and writes DEL as it is.
          char b = static_cast<char>(c == 32 ? 0x7F : c);
          s += b;
          want += b;
          break;
        }
        case 2: {
          char32_t c;
          // Surrogates are drawn again because AppendUtf8 needs a Unicode scalar value.
          do {
            c = static_cast<char32_t>(0x80 + rng_() % (0x110000 - 0x80));
          } while (c >= 0xD800 && c <= 0xDFFF);
          AppendUtf8(s, c);
          AppendUtf8(want, c);
          break;
        }
        case 3: {
          std::string b = kInvalid[pick(std::size(kInvalid))];
          s += b;
          // One replacement for each byte, not for each sequence: \xf4\x90\x80\x80 comes back as
          // four U+FFFD.
          for (size_t k = 0; k < b.size(); ++k) want += "\xef\xbf\xbd";
          break;
        }
        // Takes two of the six draws, so characters with special treatment in the writer come up
        // more often than the other pieces.
        default: {
          std::string b = kSpecial[pick(std::size(kSpecial))];
          s += b;
          want += b;
        }
      }
    }
    return {s, want};
  }

 private:
  // A number from 0 to n - 1. REQUIRES: n is not 0.
  int pick(size_t n) { return static_cast<int>(rng_() % n); }
  // The fixed seed makes a run repeat the same draws, so a failing document comes up again.
  std::mt19937_64 rng_{20240611};
};

class JsonNodeTest : public TempDirTest {
 protected:
  // The assertion returns from this helper only; the calling test goes on after a failed write.
  void WriteText(const fs::path& p, const std::string& text) {
    // Binary mode keeps line feeds as they are on platforms that would otherwise write them as two
    // characters.
    std::ofstream f(p, std::ios::binary);
    f << text;
    ASSERT_TRUE(f.good()) << p;
  }

  // Quotes keep a path with blanks together as one argument of the shell command.
  static std::string quoted(const fs::path& p) { return "\"" + p.string() + "\""; }
};

TEST_F(JsonNodeTest, RoundTripsGeneratedDocuments) {
  std::string probe = "node --version > " + quoted(dir_ / "version.txt") + " 2>&1";
  // A missing node gives a non-zero status and skips the test instead of failing it. The probe's
  // output, error text included, goes to a file in the test's directory.
  if (std::system(probe.c_str()) != 0)
    GTEST_SKIP() << "node is not installed: no independent JSON reader";

  DocumentMaker maker;
  std::vector<std::string> wants;
  std::string docs;
  for (int i = 0; i < 600; ++i) {
    DocumentMaker::Doc d = maker.make();
    Result<std::string> text = Encode(d.value);
    ASSERT_TRUE(text) << text.error().message;
    // One document to a line, in the same order as wants: the results below are matched by
    // position alone.
    docs += *text + "\n";  // every line break inside a string is escaped
    wants.push_back(d.want);
  }
  std::vector<double> numbers;
  std::string nums;
  for (int i = 0; i < 20000; ++i) {
    numbers.push_back(maker.RandomDouble());
    // The numbers travel as bits, so node starts from the very same double without any decimal
    // reading in between.
    nums += BitsOf(numbers.back()) + "\n";
  }
  WriteText(dir_ / "script.js", kNodeScript);
  WriteText(dir_ / "docs.txt", docs);
  WriteText(dir_ / "numbers.txt", nums);
  // The order of the arguments must match the script's docsPath, numsPath and outPath.
  std::string cmd = "node " + quoted(dir_ / "script.js") + " " + quoted(dir_ / "docs.txt") + " " +
                    quoted(dir_ / "numbers.txt") + " " + quoted(dir_ / "out.txt");
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  // The result holds one line on whether the documents are UTF-8, then one line for each document,
  // then one for each number; the reads below have to keep to that order.
  std::ifstream out(dir_ / "out.txt", std::ios::binary);
  std::istringstream doc_lines(docs);
  std::string line;
  ASSERT_TRUE(std::getline(out, line));
  EXPECT_EQ(line, "utf8") << "the written texts are not valid UTF-8";
  for (size_t i = 0; i < wants.size(); ++i) {
    std::string doc;
    // Read only to show the document in a failure message.
    std::getline(doc_lines, doc);
    ASSERT_TRUE(std::getline(out, line)) << "node gave too few lines";
    std::istringstream fields(line);
    std::string node_dump, node_text, node_reread;
    // Three fields parted by blanks: the dump of our text, node's own text in hex, and the dump of
    // that text read again. When node rejects a document the line is a single word starting with
    // "error:", which then shows up as the dump in the first comparison.
    fields >> node_dump >> node_text >> node_reread;
    // node reads what we wrote as the document we made...
    EXPECT_EQ(node_dump, wants[i]) << doc;
    // ...and we read what node wrote as node does.
    std::string text = FromHex(node_text);
    // Node's text is indented, so this also runs the reader over white space and line breaks
    // between tokens.
    Result<Value> ours = Parse(text);
    ASSERT_TRUE(ours) << text << ": " << ours.error().message;
    // Compared with node's second reading and not with the first dump, because JSON.stringify
    // writes -0 as 0 and the sign is gone from this text.
    EXPECT_EQ(Dump(*ours), node_reread) << text;
    // Kept as its text, it is written as its tree is.
    EXPECT_EQ(Encode(Value::Raw(text)).value_or("error"), Encode(*ours).value_or("error")) << text;
  }
  // Numbers are written as JavaScript writes them, but for -0.
  for (double d : numbers) {
    ASSERT_TRUE(std::getline(out, line)) << "node gave too few lines";
    Result<std::string> ours = Encode(Value::Number(d));
    ASSERT_TRUE(ours);
    // String() in JavaScript gives the shortest digits with the same limits for plain form, so the
    // texts must match exactly. The script writes -0 itself, since String(-0) would be 0.
    EXPECT_EQ(*ours, line) << BitsOf(d);
  }
}

}  // namespace
}  // namespace velt::json
