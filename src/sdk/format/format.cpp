/*
 * Builds text from a printf-like format, in the style of Go, and a list of typed arguments.
 * SprintfArgs scans the format once, copies the literal text, gathers flags, width and precision
 * into a Directive and passes it with the next argument to FormatArg. That picks a formatter by
 * the argument's type and the verb, and the formatters append to the same output string, padding
 * as they go. Mistakes in the format are not reported to the caller but written into the text as
 * "%!..." notes. Nothing is kept between calls.
 */
#include "sdk/format/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "sdk/format/utf8.h"

namespace sdk::format {
namespace {

// Widths and precisions beyond this are ignored rather than allocated.
constexpr std::int64_t kMaxWidth = 1000000;

// The flags, width and precision of one directive. The has fields tell an absent number from a
// zero: a 0 prints as "0" with %d but as nothing with %.0d. A negative width from an argument is
// stored as minus plus a positive width.
struct Directive {
  bool minus = false;
  bool plus = false;
  bool space = false;
  bool zero = false;
  bool sharp = false;
  bool hasWidth = false;
  std::size_t width = 0;
  bool hasPrec = false;
  std::size_t prec = 0;
};

// The case numbers are positions in the Arg variant, so they must change together with the order
// of its alternatives.
const char* TypeName(const Arg& arg) {
  switch (arg.index()) {
    case 0:
      return "int";
    case 1:
      return "uint";
    case 2:
      return "float64";
    case 3:
      return "bool";
    default:
      return "string";
  }
}

// Pads the text with blanks to the width, counting characters, not bytes.
void PadText(std::string& out, std::string_view body, const Directive& directive) {
  const std::size_t count = directive.hasWidth ? RuneCount(body) : 0;
  // The width is a minimum: a longer text is written whole, never cut.
  if (!directive.hasWidth || count >= directive.width) {
    out += body;
    return;
  }
  if (directive.minus) {
    out += body;
    out.append(directive.width - count, ' ');
  } else {
    out.append(directive.width - count, ' ');
    out += body;
  }
}

// A number: the sign goes before any zeros that fill the width.
void PadNumber(std::string& out, std::string_view sign, std::string_view digits, const Directive& directive) {
  // Bytes can be counted here because sign and digits are plain ASCII. With %08.2f, -3.14159
  // arrives as "-" and "3.14", 5 long, so three zeros go between them: "-0003.14".
  const std::size_t length = sign.size() + digits.size();
  if (directive.zero && directive.hasWidth && !directive.minus && directive.width > length) {
    out += sign;
    out.append(directive.width - length, '0');
    out += digits;
    return;
  }
  std::string body(sign);
  body += digits;
  PadText(out, body, directive);
}

// Writes two digits, the high half first; digits must be a table of 16 characters, whose case
// decides the output's case.
void AppendHexByte(std::string& out, unsigned char byte, const char* digits) {
  out += digits[byte >> 4];
  out += digits[byte & 0x0F];
}

// Quotes a text the way a Go literal is written, escaping what cannot be shown.
std::string Quote(std::string_view text, char quote) {
  static constexpr const char* kHex = "0123456789abcdef";
  std::string out(1, quote);
  for (std::size_t pos = 0; pos < text.size();) {
    const Rune rune = DecodeRune(text, pos);
    pos += rune.length;
    // Bytes that are not valid UTF-8 are shown by value, as in \xff. pos has already moved on,
    // hence pos - 1, which counts on an invalid rune being one byte long.
    if (!rune.valid) {
      out += "\\x";
      AppendHexByte(out, static_cast<unsigned char>(text[pos - 1]), kHex);
      continue;
    }
    const char32_t c = rune.code;
    // Only the quote in use is escaped, so an apostrophe inside double quotes stays as it is.
    if (c == static_cast<char32_t>(quote) || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c == '\a' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t' || c == '\v') {
      // The letters stand in code order from \a (7) to \r (13), so the distance from \a is the
      // index: \n is 10, index 3, letter n.
      static constexpr std::string_view kLetters = "abtnvfr";
      out += '\\';
      out += kLetters[c - '\a'];
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      AppendHexByte(out, static_cast<unsigned char>(c), kHex);
    } else if ((c >= 0x80 && c < 0xA0) || c == 0xAD || c == 0x2028 || c == 0x2029 || c == 0xFEFF) {
      out += "\\u";
      AppendHexByte(out, static_cast<unsigned char>(c >> 8), kHex);
      AppendHexByte(out, static_cast<unsigned char>(c & 0xFF), kHex);
    } else {
      out.append(text.substr(pos - rune.length, rune.length));
    }
  }
  out += quote;
  return out;
}

// A backquoted literal has no escapes, so whatever Quote would have to escape for being invalid or
// a control character rules it out, as does a backquote itself; a tab may stay.
bool CanBackquote(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Rune rune = DecodeRune(text, pos);
    pos += rune.length;
    if (!rune.valid || rune.code == '`' || rune.code == 0xFEFF) return false;
    if ((rune.code < 0x20 && rune.code != '\t') || rune.code == 0x7F) return false;
  }
  return true;
}

// The first n characters of a text.
std::string_view Truncate(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  // Steps by whole characters, so a multibyte one is never split; an n beyond the end gives the
  // whole text.
  for (std::size_t i = 0; i < n && pos < text.size(); ++i) pos += DecodeRune(text, pos).length;
  return text.substr(0, pos);
}

// The sign comes apart from the magnitude so that the lowest int64 value, which has no positive
// counterpart in that type, can be printed.
void FormatInteger(std::string& out, std::uint64_t magnitude, bool negative, char verb, const Directive& directive) {
  unsigned base = 10;
  if (verb == 'b') base = 2;
  if (verb == 'o' || verb == 'O') base = 8;
  if (verb == 'x' || verb == 'X') base = 16;
  const char* digitSet = verb == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string digits;
  if (!(directive.hasPrec && directive.prec == 0 && magnitude == 0)) {
    // The body runs at least once so that zero yields "0"; digits come out lowest first and are
    // reversed below.
    do {
      digits += digitSet[magnitude % base];
      magnitude /= base;
    } while (magnitude != 0);
    std::ranges::reverse(digits);
  }
  std::size_t precision = 0;
  if (directive.hasPrec) {
    precision = directive.prec;
  } else if (directive.zero && directive.hasWidth && !directive.minus) {
    precision = directive.width;
    if ((negative || directive.plus || directive.space) && precision > 0) --precision;
  }
  if (digits.size() < precision) digits.insert(0, precision - digits.size(), '0');
  std::string body;
  if (negative) {
    body = "-";
  } else if (directive.plus) {
    body = "+";
  } else if (directive.space) {
    body = " ";
  }
  if (verb == 'O') {
    body += "0o";
  } else if (directive.sharp) {
    // Octal gets its leading zero only when the digits lack one: 8 becomes "010", while 0 stays
    // "0".
    if (base == 8 && (digits.empty() || digits[0] != '0')) body += "0";
    if (base == 16) body += verb == 'X' ? "0X" : "0x";
    if (base == 2) body += "0b";
  }
  body += digits;
  PadText(out, body, directive);
}

// Formats a character code for %c, %q and %U.
void FormatCharacter(std::string& out, std::uint64_t code, bool negative, char verb, const Directive& directive) {
  // Negative or too large codes become the replacement character for %c and %q; %U ignores this
  // and shows the number itself.
  const char32_t rune = (negative || code > 0x10FFFF) ? char32_t{0xFFFD} : static_cast<char32_t>(code);
  std::string text;
  if (verb == 'U') {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, code, 16).ptr;
    std::string hex(buffer, end);
    std::ranges::transform(hex, hex.begin(), [](char c) { return c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c; });
    // At least four digits are shown: 65 is 41 in hex and becomes "U+0041".
    if (hex.size() < 4) hex.insert(0, 4 - hex.size(), '0');
    text = (negative ? "-U+" : "U+") + hex;
  } else {
    AppendRune(text, rune);
    if (verb == 'q') text = Quote(text, '\'');
  }
  PadText(out, text, directive);
}

// The text grows until the conversion fits (the fixed form of the largest
// double at the largest precision takes 309 digits, a point and 400 more).
std::string ToChars(double value, std::chars_format form, int precision) {
  // A negative precision asks for the shortest digits that read back as the same double. The 710
  // characters of the longest case fit after three doublings, at 1024; the loop relies on the
  // caller's cap of 400 on the precision.
  std::string text(128, '\0');
  while (true) {
    char* const first = text.data();
    char* const last = first + text.size();
    const auto result =
        precision < 0 ? std::to_chars(first, last, value, form) : std::to_chars(first, last, value, form, precision);
    if (result.ec == std::errc{}) {
      text.resize(static_cast<std::size_t>(result.ptr - first));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

void FormatFloat(std::string& out, double value, char verb, const Directive& directive) {
  // signbit also sees the sign of negative zero, which a comparison with 0 would miss.
  const bool negative = std::signbit(value);
  // The sign is a view of a literal and the texts below are appended, not
  // joined with operator+: g++ 12 at -O3 takes copying a short literal into a
  // std::string for a memcpy of overlapping ranges (a false -Wrestrict,
  // GCC bug 105329), which would stop a build with warnings as errors.
  std::string_view sign = negative ? "-" : (directive.plus ? "+" : (directive.space ? " " : ""));
  if (std::isnan(value) || std::isinf(value)) {
    // A positive infinity gets a plus even without the flag. These words are filled with blanks
    // whatever the zero flag says, because PadText does not look at it.
    if (std::isinf(value) && sign.empty()) sign = "+";
    std::string body(sign);
    body += std::isnan(value) ? "NaN" : "Inf";
    PadText(out, body, directive);
    return;
  }
  const double magnitude = std::fabs(value);
  // The cap bounds the buffer ToChars may need; -1 stands for no precision given.
  const int precision = directive.hasPrec ? static_cast<int>(std::min<std::size_t>(directive.prec, 400)) : -1;
  std::string digits;
  switch (verb) {
    case 'e':
    case 'E':
      digits = ToChars(magnitude, std::chars_format::scientific, precision < 0 ? 6 : precision);
      break;
    case 'f':
    case 'F':
      digits = ToChars(magnitude, std::chars_format::fixed, precision < 0 ? 6 : precision);
      break;
    default:
      if (precision >= 0) {
        digits = ToChars(magnitude, std::chars_format::general, std::max(precision, 1));
      } else {
        // The shortest form; exponents below -4 or from 6 on are written with e.
        digits = ToChars(magnitude, std::chars_format::scientific, -1);
        // The exponent is read back from the text, where atoi accepts its sign and leading zero.
        // 100000 gives "1e+05", so 5 and the fixed form "100000"; 1000000 gives "1e+06" and stays.
        const int exponent = std::atoi(digits.c_str() + digits.find('e') + 1);
        if (exponent >= -4 && exponent < 6) digits = ToChars(magnitude, std::chars_format::fixed, -1);
      }
      break;
  }
  if (verb == 'E' || verb == 'G') {
    std::ranges::transform(digits, digits.begin(), [](char c) { return c == 'e' ? 'E' : c; });
  }
  PadNumber(out, sign, digits, directive);
}

// The precision counts characters for %s, %v and %q, but bytes for %x and %X.
void FormatString(std::string& out, const std::string& value, char verb, const Directive& directive) {
  if (verb == 's' || verb == 'v') {
    PadText(out, directive.hasPrec ? Truncate(value, directive.prec) : std::string_view(value), directive);
  } else if (verb == 'q') {
    // The cut comes before quoting, so quotes and escapes do not count towards the precision.
    const std::string_view text = directive.hasPrec ? Truncate(value, directive.prec) : std::string_view(value);
    // Appended rather than joined with operator+ (the false -Wrestrict of g++ 12 above).
    std::string body;
    if (directive.sharp && CanBackquote(text)) {
      body += '`';
      body += text;
      body += '`';
    } else {
      body = Quote(text, '"');
    }
    PadText(out, body, directive);
  } else {
    const char* digits = verb == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    const std::size_t length = directive.hasPrec ? std::min(directive.prec, value.size()) : value.size();
    std::string body;
    for (std::size_t i = 0; i < length; ++i) {
      // For the text "ab", %x gives "6162", % x gives "61 62", %#x gives "0x6162" and %# x gives
      // "0x61 0x62".
      if (directive.space && i > 0) body += ' ';
      if (directive.sharp && (i == 0 || directive.space)) body += verb == 'X' ? "0X" : "0x";
      AppendHexByte(body, static_cast<unsigned char>(value[i]), digits);
    }
    PadText(out, body, directive);
  }
}

std::string PlainValue(const Arg& arg);

// Shows a verb that does not fit its argument, with type and value: %d given "hi" becomes
// "%!d(string=hi)". PlainValue goes back through FormatArg, which can call this again; the
// recursion ends because every argument type accepts v.
void BadVerb(std::string& out, std::string_view verb, const Arg& arg) {
  out += "%!";
  out += verb;
  out += '(';
  out += TypeName(arg);
  out += '=';
  out += PlainValue(arg);
  out += ')';
}

constexpr bool IsOneOf(char32_t verb, std::string_view verbs) {
  // The range test must come before the cast: narrowed to a char, U+0164 would pass for the letter
  // d.
  return verb < 0x80 && verbs.find(static_cast<char>(verb)) != std::string_view::npos;
}

// A branch returns only when the verb suits the type; otherwise control falls through to BadVerb.
// A type newly added to Arg needs a branch here, as the last one takes the value to be a string
// and std::get would throw.
void FormatArg(std::string& out, const Arg& arg, char32_t rune, std::string_view verbText, const Directive& directive) {
  const char verb = rune < 0x80 ? static_cast<char>(rune) : '\0';
  if (const auto* i = std::get_if<std::int64_t>(&arg)) {
    const bool negative = *i < 0;
    // Negating in unsigned arithmetic is defined even for the lowest int64, which gives
    // 9223372036854775808.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(*i) : static_cast<std::uint64_t>(*i);
    if (IsOneOf(rune, "vdboOxX")) return FormatInteger(out, magnitude, negative, verb == 'v' ? 'd' : verb, directive);
    if (IsOneOf(rune, "cqU")) return FormatCharacter(out, magnitude, negative, verb, directive);
  } else if (const auto* u = std::get_if<std::uint64_t>(&arg)) {
    if (IsOneOf(rune, "vdboOxX")) return FormatInteger(out, *u, false, verb == 'v' ? 'd' : verb, directive);
    if (IsOneOf(rune, "cqU")) return FormatCharacter(out, *u, false, verb, directive);
  } else if (const auto* d = std::get_if<double>(&arg)) {
    if (IsOneOf(rune, "veEfFgG")) return FormatFloat(out, *d, verb, directive);
  } else if (const auto* b = std::get_if<bool>(&arg)) {
    if (IsOneOf(rune, "vt")) return PadText(out, *b ? "true" : "false", directive);
  } else if (IsOneOf(rune, "svqxX")) {
    return FormatString(out, std::get<std::string>(arg), verb, directive);
  }
  BadVerb(out, verbText, arg);
}

std::string PlainValue(const Arg& arg) {
  std::string out;
  // The empty Directive keeps the flags and width of the failed directive out of the value shown.
  FormatArg(out, arg, 'v', "v", Directive{});
  return out;
}

// Reads a decimal number; a number beyond the limit counts as absent.
bool ParseNumber(std::string_view format, std::size_t& i, std::size_t& value) {
  const std::size_t start = i;
  std::int64_t number = 0;
  bool tooLarge = false;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
    // Adding stops once the limit is passed, so number cannot overflow, but the remaining digits
    // are still consumed; left behind, they would be taken for the verb.
    if (!tooLarge) number = number * 10 + (format[i] - '0');
    tooLarge = tooLarge || number > kMaxWidth;
    ++i;
  }
  value = tooLarge ? 0 : static_cast<std::size_t>(number);
  return i > start && !tooLarge;
}

// Takes a width or precision from the arguments (the '*' form).
bool IntFromArg(std::span<const Arg> args, std::size_t& argNum, std::int64_t& value) {
  if (argNum >= args.size()) return false;
  // The argument is used up even when its type or range is wrong, so the value after it still
  // meets its own verb.
  const Arg& arg = args[argNum++];
  if (const auto* i = std::get_if<std::int64_t>(&arg)) {
    value = *i;
  } else if (const auto* u = std::get_if<std::uint64_t>(&arg)) {
    // Checked before the cast, since a value above the int64 range would turn negative.
    if (*u > static_cast<std::uint64_t>(kMaxWidth)) return false;
    value = static_cast<std::int64_t>(*u);
  } else {
    return false;
  }
  return value <= kMaxWidth && value >= -kMaxWidth;
}

}  // namespace

// Arguments are taken strictly in order: a starred width first, then a starred precision, then the
// value.
std::string SprintfArgs(std::string_view format, std::span<const Arg> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  std::size_t argNum = 0;
  std::size_t i = 0;
  while (i < format.size()) {
    const std::size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      out += format.substr(i);
      break;
    }
    out += format.substr(i, percent - i);
    i = percent + 1;

    Directive directive;
    // Flags may come in any order and repeat. A leading 0 is always taken as a flag here, so a
    // written width starts with another digit.
    for (; i < format.size(); ++i) {
      const char c = format[i];
      if (c == '#') {
        directive.sharp = true;
      } else if (c == '0') {
        // Left alignment wins over zero filling, whichever flag comes first.
        directive.zero = !directive.minus;
      } else if (c == '+') {
        directive.plus = true;
      } else if (c == '-') {
        directive.minus = true;
        directive.zero = false;
      } else if (c == ' ') {
        directive.space = true;
      } else {
        break;
      }
    }
    if (i < format.size() && format[i] == '*') {
      ++i;
      std::int64_t width = 0;
      directive.hasWidth = IntFromArg(args, argNum, width);
      if (!directive.hasWidth) {
        // The note goes into the text and the value still follows, without a width.
        out += "%!(BADWIDTH)";
      } else if (width < 0) {
        // A negative width means left alignment: %*d with -5 and 42 gives "42" and three blanks.
        // The range check in IntFromArg makes the negation safe from overflow.
        directive.minus = true;
        directive.zero = false;
        width = -width;
      }
      directive.width = directive.hasWidth ? static_cast<std::size_t>(width) : 0;
    } else {
      directive.hasWidth = ParseNumber(format, i, directive.width);
    }
    if (i < format.size() && format[i] == '.') {
      ++i;
      if (i < format.size() && format[i] == '*') {
        ++i;
        std::int64_t precision = 0;
        directive.hasPrec = IntFromArg(args, argNum, precision) && precision >= 0;
        directive.prec = directive.hasPrec ? static_cast<std::size_t>(precision) : 0;
        if (!directive.hasPrec) out += "%!(BADPREC)";
      } else {
        ParseNumber(format, i, directive.prec);
        // A point without digits counts as precision 0, so %.f of 3.7 prints "4".
        directive.hasPrec = true;
      }
    }
    // The format ended inside a directive: "50%" becomes "50%!(NOVERB)". Leaving the loop still
    // lets unused arguments be listed below.
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    // The verb is decoded as a whole character, so a non-ASCII one appears intact in the notes.
    const Rune verb = DecodeRune(format, i);
    const std::string_view verbText = format.substr(i, verb.length);
    i += verb.length;
    // A literal percent sign uses no value argument and ignores flags, width and precision.
    if (verb.code == '%') {
      out += '%';
    } else if (argNum >= args.size()) {
      out += "%!";
      out += verbText;
      out += "(MISSING)";
    } else {
      FormatArg(out, args[argNum++], verb.code, verbText, directive);
    }
  }
  // Arguments left over are listed rather than dropped: %d with 1 and 2 gives "1%!(EXTRA int=2)".
  if (argNum < args.size()) {
    out += "%!(EXTRA ";
    for (std::size_t k = argNum; k < args.size(); ++k) {
      if (k > argNum) out += ", ";
      out += TypeName(args[k]);
      out += '=';
      out += PlainValue(args[k]);
    }
    out += ')';
  }
  return out;
}

}  // namespace sdk::format
