// Integers beyond 64 bits, as the language's integers have no size: a 20-digit bank
// account read with |int, a literal such as 12345678901234567890, 2 ** 64.
//
// A value holds a BigInteger only when the integer does not fit in 64 bits; every
// operation's result that fits comes back as a plain integer (Value::from_integer).
// Magnitudes are bounded (kMaxDigits decimal digits): a result beyond that fails, so that
// 10 ** 10 ** 9 cannot take the machine's memory.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::jinja {

class BigInteger {
 public:
  // The most decimal digits a result may have.
  static constexpr std::size_t kMaxDigits = 10'000;

  BigInteger() = default;
  explicit BigInteger(std::int64_t value);

  // The digits of `text` in `base` (2 to 36), with an optional leading sign and
  // "_" between digits; nullopt for anything else or more than kMaxDigits digits.
  static std::optional<BigInteger> parse(std::string_view text, int base = 10);

  // A finite double without a fraction, exactly.
  static BigInteger of_whole_double(double whole);

  bool negative() const { return negative_; }
  bool is_zero() const { return limbs_.empty(); }
  bool is_odd() const { return !limbs_.empty() && (limbs_[0] & 1) != 0; }
  // The value, when it fits in 64 bits.
  std::optional<std::int64_t> to_int64() const;
  // The nearest double; infinite when beyond the doubles' range.
  double to_double() const;
  // Decimal digits, with "-" when negative.
  std::string to_string() const;
  // The digits of the magnitude in `base` (2 to 36, lower-case letters), without a sign.
  std::string magnitude_digits(int base) const;
  std::size_t decimal_digits() const;

  BigInteger operator-() const;
  friend BigInteger operator+(const BigInteger& a, const BigInteger& b);
  friend BigInteger operator-(const BigInteger& a, const BigInteger& b);
  friend BigInteger operator*(const BigInteger& a, const BigInteger& b);
  // Quotient and remainder rounded toward minus infinity, as // and % round;
  // `b` must not be zero.
  static void floor_divide(const BigInteger& a, const BigInteger& b, BigInteger& quotient,
                           BigInteger& remainder);
  // `base` to the power `exponent`; nullopt when the result would pass kMaxDigits.
  static std::optional<BigInteger> power(const BigInteger& base, std::uint64_t exponent);

  friend std::strong_ordering operator<=>(const BigInteger& a, const BigInteger& b);
  friend bool operator==(const BigInteger& a, const BigInteger& b) = default;

  // Whether a result of this size is allowed.
  bool within_bounds() const { return limbs_.size() <= kMaxDigits / 9 + 1; }

 private:
  static constexpr std::uint32_t kBase = 1'000'000'000;  // nine decimal digits a limb

  void trim();
  static int compare_magnitude(const std::vector<std::uint32_t>& a,
                               const std::vector<std::uint32_t>& b);
  static std::vector<std::uint32_t> add_magnitude(const std::vector<std::uint32_t>& a,
                                                  const std::vector<std::uint32_t>& b);
  // a - b where |a| >= |b|.
  static std::vector<std::uint32_t> subtract_magnitude(const std::vector<std::uint32_t>& a,
                                                       const std::vector<std::uint32_t>& b);
  static void divide_magnitude(const std::vector<std::uint32_t>& a,
                               const std::vector<std::uint32_t>& b,
                               std::vector<std::uint32_t>& quotient,
                               std::vector<std::uint32_t>& remainder);

  bool negative_ = false;
  std::vector<std::uint32_t> limbs_;  // base kBase, least significant first, no leading zeros
};

}  // namespace zorvik::jinja
