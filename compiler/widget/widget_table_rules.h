#pragma once
// What the registry's constexpr tables are made of beyond plain rows: the catalogue row of a
// widget type, the derivation of the group variants from their originals, and the invariants
// every row satisfies. The invariants run as static_asserts beside the tables, so a bad edit
// of a row breaks the build instead of a card.

#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "compiler/widget/widget.h"

namespace kav::widget_tables {

/// One widget type as written in the catalogue; the registry build turns it into a WidgetSpec.
struct WidgetRow {
  std::string_view name;
  std::string_view summary;
  std::span<const PropertyGroup* const> groups;
  std::span<const PropertyDescriptor> own_rows;
  bool composite = false;
  std::span<const std::string_view> bind_targets = {};
  ImplicitBind implicit_bind = ImplicitBind::Members;
};

// A throw in a constant evaluation fails the build: a variant naming a row that its original
// lacks is a table mistake, caught where the table is compiled.
template <std::size_t N>
constexpr PropertyDescriptor& row_named(std::array<PropertyDescriptor, N>& rows,
                                        std::string_view name) {
  for (PropertyDescriptor& row : rows)
    if (row.name == name) return row;
  throw std::invalid_argument("no row of that name");
}

/// `rows` with the default of the row `name` replaced.
template <std::size_t N>
constexpr std::array<PropertyDescriptor, N> with_default(std::array<PropertyDescriptor, N> rows,
                                                         std::string_view name,
                                                         PropertyDefault value) {
  row_named(rows, name).default_value = value;
  return rows;
}

/// `rows` with the doc of the row `name` replaced.
template <std::size_t N>
constexpr std::array<PropertyDescriptor, N> with_doc(std::array<PropertyDescriptor, N> rows,
                                                     std::string_view name,
                                                     std::string_view doc) {
  row_named(rows, name).doc = doc;
  return rows;
}

/// `rows` without the rows named in `names`, the others keeping their order.
template <std::size_t M, std::size_t N>
constexpr std::array<PropertyDescriptor, M> without_rows(
    const std::array<PropertyDescriptor, N>& rows, std::array<std::string_view, N - M> names) {
  std::array<PropertyDescriptor, M> kept{};
  std::size_t count = 0;
  for (const PropertyDescriptor& row : rows) {
    bool dropped = false;
    for (std::string_view name : names) dropped = dropped || row.name == name;
    if (dropped) continue;
    if (count == M) throw std::invalid_argument("a named row is missing");
    kept[count++] = row;
  }
  if (count != M) throw std::invalid_argument("a named row is missing");
  return kept;
}

/// The default's alternative fits the kind: bools, ints and numbers take their own,
/// colours and enums a text, every other kind none.
constexpr bool default_fits_kind(const PropertyDescriptor& row) {
  const PropertyDefault& value = row.default_value;
  if (std::holds_alternative<std::monostate>(value)) return true;
  switch (row.kind) {
    case PropertyKind::Bool: return std::holds_alternative<bool>(value);
    case PropertyKind::Int: return std::holds_alternative<std::int64_t>(value);
    case PropertyKind::Number:
      return std::holds_alternative<double>(value) && std::isfinite(std::get<double>(value));
    case PropertyKind::Color:
    case PropertyKind::Enum: return std::holds_alternative<std::string_view>(value);
    default: return false;
  }
}

constexpr bool bounds_are_sound(const PropertyDescriptor& row) {
  const bool int_bounds = row.minimum || row.maximum;
  const bool number_bounds = row.number_minimum || row.number_maximum;
  if (int_bounds && (row.kind != PropertyKind::Int || !row.minimum || !row.maximum ||
                     *row.minimum > *row.maximum))
    return false;
  if (number_bounds && (row.kind != PropertyKind::Number || !row.number_minimum ||
                        !row.number_maximum || *row.number_minimum > *row.number_maximum))
    return false;
  if (int_bounds && std::holds_alternative<std::int64_t>(row.default_value)) {
    const std::int64_t value = std::get<std::int64_t>(row.default_value);
    if (value < *row.minimum || value > *row.maximum) return false;
  }
  if (number_bounds && std::holds_alternative<double>(row.default_value)) {
    const double value = std::get<double>(row.default_value);
    if (value < *row.number_minimum || value > *row.number_maximum) return false;
  }
  return true;
}

/// Every row of a group or own list: a name and a doc, unique names, choices exactly on enum
/// rows, a default of the row's kind, bounds paired and of the row's kind.
constexpr bool rows_are_sound(std::span<const PropertyDescriptor> rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PropertyDescriptor& row = rows[i];
    if (row.name.empty() || row.doc.empty()) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (rows[j].name == row.name) return false;
    if ((row.kind == PropertyKind::Enum) != !row.choices.empty()) return false;
    if (!default_fits_kind(row) || !bounds_are_sound(row)) return false;
  }
  return true;
}

template <std::size_t N>
constexpr bool widget_names_are_unique(const std::array<WidgetRow, N>& rows) {
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (rows[i].name == rows[j].name) return false;
  return true;
}

/// Every bind target a row lists is one of the choices of the "bind_target" property.
template <std::size_t N>
constexpr bool bind_targets_are_choices(const std::array<WidgetRow, N>& rows,
                                        std::span<const std::string_view> choices) {
  for (const WidgetRow& row : rows)
    for (std::string_view target : row.bind_targets) {
      bool found = false;
      for (std::string_view choice : choices) found = found || choice == target;
      if (!found) return false;
    }
  return true;
}

/// A type whose plain bind drives its value or angle lets "bind_target" steer it to "value"
/// too, but for the composites, whose bind no "bind_target" steers.
template <std::size_t N>
constexpr bool value_binds_are_targets(const std::array<WidgetRow, N>& rows) {
  for (const WidgetRow& row : rows) {
    if (row.composite || (row.implicit_bind != ImplicitBind::Value && row.implicit_bind != ImplicitBind::Angle))
      continue;
    bool found = false;
    for (std::string_view target : row.bind_targets) found = found || target == "value";
    if (!found) return false;
  }
  return true;
}

}  // namespace kav::widget_tables
