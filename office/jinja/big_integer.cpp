/*
 * Implements signed integers of any size as a sign plus a magnitude held in base 10^9 limbs, least
 * significant first. Each operation works on magnitudes through the private helpers for comparing,
 * adding, subtracting and dividing. It then sets the sign and calls trim, which drops leading zero
 * limbs and makes zero non-negative. Equal values therefore have equal members, which lets the
 * defaulted == compare them. Size is checked only in parse, by digit count, and in power, through
 * within_bounds after each multiplication.
 */
#include "office/jinja/big_integer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorvik::jinja {

using Limbs = std::vector<std::uint32_t>;

// Zero gets no limbs. INT64_MIN becomes the magnitude 2^63, stored as the limbs 854775808,
// 223372036, 9.
BigInteger::BigInteger(std::int64_t value) {
  negative_ = value < 0;
  // The magnitude in unsigned arithmetic, so that the smallest int64 negates.
  std::uint64_t magnitude =
      negative_ ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  while (magnitude > 0) {
    limbs_.push_back(static_cast<std::uint32_t>(magnitude % kBase));
    magnitude /= kBase;
  }
}

void BigInteger::trim() {
  while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  if (limbs_.empty()) negative_ = false;
}

namespace {

// magnitude = magnitude * factor + addend, for small factors and addends.
void multiply_add(Limbs& magnitude, std::uint32_t factor, std::uint32_t addend,
                  std::uint32_t base) {
  // Each step is limb * factor + carry in 64 bits. With limbs and factors below 10^9, this stays
  // near 10^18, well under 2^64.
  std::uint64_t carry = addend;
  for (std::uint32_t& limb : magnitude) {
    std::uint64_t v = std::uint64_t{limb} * factor + carry;
    limb = static_cast<std::uint32_t>(v % base);
    carry = v / base;
  }
  while (carry > 0) {
    magnitude.push_back(static_cast<std::uint32_t>(carry % base));
    carry /= base;
  }
}

int digit_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'Z') return ch - 'A' + 10;
  // 99 is at least every allowed base, so any non-digit fails the d >= base check.
  return 99;
}

}  // namespace

// Folds each digit in as magnitude * base + digit. An underscore is skipped only after a digit and
// before a non-underscore, so '1_000' parses while '_1', '1__0' and '1_' fail. A sign alone or
// empty text also fails.
std::optional<BigInteger> BigInteger::parse(std::string_view text, int base) {
  BigInteger out;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) out.negative_ = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  std::size_t digits = 0;
  bool after_digit = false;
  for (; i < text.size(); ++i) {
    if (text[i] == '_' && after_digit && i + 1 < text.size() && text[i + 1] != '_') {
      after_digit = false;
      continue;
    }
    int d = digit_value(text[i]);
    if (d >= base) return std::nullopt;
    // Every digit counts toward the limit, leading zeros included.
    if (++digits > kMaxDigits) return std::nullopt;
    multiply_add(out.limbs_, static_cast<std::uint32_t>(base), static_cast<std::uint32_t>(d),
                 kBase);
    after_digit = true;
  }
  if (!after_digit) return std::nullopt;
  // '-0' parses with the sign set; trim clears it.
  out.trim();
  return out;
}

BigInteger BigInteger::of_whole_double(double whole) {
  // Below 9e18 in magnitude, the value fits int64 and converts directly.
  if (std::fabs(whole) < 9.0e18) return BigInteger(static_cast<std::int64_t>(whole));
  // whole = mantissa * 2^exponent with a 53-bit mantissa and exponent > 0 here.
  int exponent = 0;
  // frexp gives a fraction in [0.5, 1) with |whole| = fraction * 2^exponent. Scaling it by 2^53
  // gives an integer mantissa, so |whole| = mantissa * 2^(exponent - 53). For 2^64 that is 2^52 *
  // 2^12.
  double fraction = std::frexp(std::fabs(whole), &exponent);
  auto mantissa = static_cast<std::int64_t>(std::ldexp(fraction, 53));
  BigInteger out = BigInteger(mantissa) * *power(BigInteger(2), exponent - 53);
  if (whole < 0) out = -out;
  return out;
}

std::optional<std::int64_t> BigInteger::to_int64() const {
  if (limbs_.size() > 3) return std::nullopt;
  // Three limbs hold up to 10^27; checked against the bounds in 128 bits.
  __int128 magnitude = 0;
  for (std::size_t i = limbs_.size(); i-- > 0;) magnitude = magnitude * kBase + limbs_[i];
  // Negating in 128 bits lets the magnitude 2^63 come back as INT64_MIN.
  __int128 value = negative_ ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int64_t>::min() ||
      value > std::numeric_limits<std::int64_t>::max())
    return std::nullopt;
  return static_cast<std::int64_t>(value);
}

double BigInteger::to_double() const {
  // Through the decimal text, which strtod rounds correctly.
  return std::strtod(to_string().c_str(), nullptr);
}

// The top limb is printed as it is, and each lower one is padded to nine digits, so limbs {5, 12}
// print as 12000000005.
std::string BigInteger::to_string() const {
  if (limbs_.empty()) return "0";
  std::string out = negative_ ? "-" : "";
  out += std::to_string(limbs_.back());
  for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
    std::string part = std::to_string(limbs_[i]);
    out.append(9 - part.size(), '0');
    out += part;
  }
  return out;
}

// Each pass divides the whole magnitude by base from the top limb down, carrying the remainder
// into the next limb; the final remainder is the next digit. 255 in base 16 gives 'f' and then
// 'f', reversed to "ff".
std::string BigInteger::magnitude_digits(int base) const {
  if (base == 10) return negative_ ? to_string().substr(1) : to_string();
  if (limbs_.empty()) return "0";
  // Repeated division of the magnitude by the base, least significant digit first.
  Limbs rest = limbs_;
  std::string digits;
  while (!rest.empty()) {
    std::uint64_t remainder = 0;
    for (std::size_t i = rest.size(); i-- > 0;) {
      std::uint64_t v = remainder * kBase + rest[i];
      rest[i] = static_cast<std::uint32_t>(v / static_cast<std::uint64_t>(base));
      remainder = v % static_cast<std::uint64_t>(base);
    }
    while (!rest.empty() && rest.back() == 0) rest.pop_back();
    digits.push_back("0123456789abcdefghijklmnopqrstuvwxyz"[remainder]);
  }
  return {digits.rbegin(), digits.rend()};
}

// Counts nine digits for each limb below the top one, plus the top limb's own digits; zero has one
// digit.
std::size_t BigInteger::decimal_digits() const {
  if (limbs_.empty()) return 1;
  return (limbs_.size() - 1) * 9 + std::to_string(limbs_.back()).size();
}

// Zero keeps its sign cleared.
BigInteger BigInteger::operator-() const {
  BigInteger out = *this;
  if (!out.limbs_.empty()) out.negative_ = !out.negative_;
  return out;
}

int BigInteger::compare_magnitude(const Limbs& a, const Limbs& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// A sum is at most 2 * 10^9 - 1, which fits in uint32, so a single carry bit suffices.
Limbs BigInteger::add_magnitude(const Limbs& a, const Limbs& b) {
  Limbs out;
  out.reserve(std::max(a.size(), b.size()) + 1);
  std::uint32_t carry = 0;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    std::uint32_t sum = carry + (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
    carry = sum >= kBase ? 1 : 0;
    out.push_back(sum - carry * kBase);
  }
  if (carry) out.push_back(carry);
  return out;
}

// The borrow is signed so that v can go below zero; adding kBase back restores the limb.
Limbs BigInteger::subtract_magnitude(const Limbs& a, const Limbs& b) {
  Limbs out = a;
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::int64_t v = std::int64_t{out[i]} - borrow - (i < b.size() ? b[i] : 0);
    borrow = v < 0 ? 1 : 0;
    out[i] = static_cast<std::uint32_t>(v + borrow * kBase);
  }
  while (!out.empty() && out.back() == 0) out.pop_back();
  return out;
}

// Equal signs add the magnitudes. Different signs subtract the smaller magnitude from the larger
// and take the larger one's sign: -5 + 3 becomes 5 - 3 with a's sign, -2. Equal magnitudes give
// zero, and trim clears its sign.
BigInteger operator+(const BigInteger& a, const BigInteger& b) {
  BigInteger out;
  if (a.negative_ == b.negative_) {
    out.limbs_ = BigInteger::add_magnitude(a.limbs_, b.limbs_);
    out.negative_ = a.negative_;
  } else if (BigInteger::compare_magnitude(a.limbs_, b.limbs_) >= 0) {
    out.limbs_ = BigInteger::subtract_magnitude(a.limbs_, b.limbs_);
    out.negative_ = a.negative_;
  } else {
    out.limbs_ = BigInteger::subtract_magnitude(b.limbs_, a.limbs_);
    out.negative_ = b.negative_;
  }
  out.trim();
  return out;
}

BigInteger operator-(const BigInteger& a, const BigInteger& b) {
  return a + (-b);
}

// Schoolbook multiplication. The cell, the limb product and the carry together stay below 2^64.
// Each cell is reduced below kBase before it is used again, so copying the cells into 32-bit limbs
// loses nothing.
BigInteger operator*(const BigInteger& a, const BigInteger& b) {
  BigInteger out;
  if (a.is_zero() || b.is_zero()) return out;
  std::vector<std::uint64_t> wide(a.limbs_.size() + b.limbs_.size() + 1, 0);
  for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.limbs_.size(); ++j) {
      std::uint64_t v = wide[i + j] + std::uint64_t{a.limbs_[i]} * b.limbs_[j] + carry;
      wide[i + j] = v % BigInteger::kBase;
      carry = v / BigInteger::kBase;
    }
    for (std::size_t k = i + b.limbs_.size(); carry > 0; ++k) {
      std::uint64_t v = wide[k] + carry;
      wide[k] = v % BigInteger::kBase;
      carry = v / BigInteger::kBase;
    }
  }
  out.limbs_.assign(wide.begin(), wide.end());
  out.negative_ = a.negative_ != b.negative_;
  out.trim();
  return out;
}

// Long division one limb at a time from the top. The remainder was below b before being shifted up
// by one limb, so it is now below b * 10^9, and the quotient digit fits one limb. The bisection
// needs about 30 trial products.
void BigInteger::divide_magnitude(const Limbs& a, const Limbs& b, Limbs& quotient,
                                  Limbs& remainder) {
  quotient.assign(a.size(), 0);
  remainder.clear();
  Limbs product;
  for (std::size_t i = a.size(); i-- > 0;) {
    // remainder = remainder * base + a[i]
    remainder.insert(remainder.begin(), a[i]);
    while (!remainder.empty() && remainder.back() == 0) remainder.pop_back();
    // Leading zeros were dropped just before this check because compare_magnitude ranks by length
    // first.
    if (compare_magnitude(remainder, b) < 0) continue;
    // The largest digit q with b * q <= remainder, by bisection.
    std::uint32_t low = 1, high = kBase - 1;
    while (low < high) {
      // mid rounds up so that setting low = mid always shrinks the range.
      std::uint32_t mid = low + (high - low + 1) / 2;
      product = b;
      multiply_add(product, mid, 0, kBase);
      if (compare_magnitude(product, remainder) <= 0) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    product = b;
    multiply_add(product, low, 0, kBase);
    remainder = subtract_magnitude(remainder, product);
    quotient[i] = low;
  }
  while (!quotient.empty() && quotient.back() == 0) quotient.pop_back();
}

// For example, -7 // 2: magnitudes give 3 remainder 1, and the signs make that -3 and -1. The
// signs differ and something remains, so the quotient becomes -4 and the remainder -1 + 2 = 1,
// since -7 = 2 * -4 + 1.
void BigInteger::floor_divide(const BigInteger& a, const BigInteger& b, BigInteger& quotient,
                              BigInteger& remainder) {
  divide_magnitude(a.limbs_, b.limbs_, quotient.limbs_, remainder.limbs_);
  quotient.negative_ = a.negative_ != b.negative_;
  remainder.negative_ = a.negative_;
  quotient.trim();
  remainder.trim();
  // Truncated toward zero so far; the floor differs when the signs differ and something
  // remains.
  if (!remainder.is_zero() && a.negative_ != b.negative_) {
    quotient = quotient - BigInteger(1);
    remainder = remainder + b;
  }
}

// Square-and-multiply over the exponent's bits. For 3^5 (binary 101), result takes 3 and then 3 *
// 81 = 243. Each product is checked before the next step, and the final unneeded squaring is
// skipped. Exponent 0 gives 1.
std::optional<BigInteger> BigInteger::power(const BigInteger& base, std::uint64_t exponent) {
  BigInteger result(1);
  BigInteger square = base;
  while (exponent > 0) {
    if (exponent & 1) {
      result = result * square;
      if (!result.within_bounds()) return std::nullopt;
    }
    exponent >>= 1;
    if (exponent > 0) {
      square = square * square;
      if (!square.within_bounds()) return std::nullopt;
    }
  }
  return result;
}

// Different signs decide at once. With equal signs the magnitude order is reversed for negatives,
// since -5 < -3 while 5 > 3. Zero is never negative, so it compares correctly against either sign.
std::strong_ordering operator<=>(const BigInteger& a, const BigInteger& b) {
  if (a.negative_ != b.negative_)
    return a.negative_ ? std::strong_ordering::less : std::strong_ordering::greater;
  int order = BigInteger::compare_magnitude(a.limbs_, b.limbs_);
  if (a.negative_) order = -order;
  return order <=> 0;
}

}  // namespace zorvik::jinja
