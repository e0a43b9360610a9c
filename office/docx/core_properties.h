// The document's core properties (docProps/core.xml: title, subject, author, keywords,
// description…) as templates.
//
// A tag in a property's text ({{ … }}, {% … %}, {# … #}) is rendered like the body's, with
// the same context. Properties are plain text: a printed value is escaped as XML text, line
// breaks and tabs stay the characters they are, and other control characters, which XML
// forbids, are dropped. All else in the part stays as it is.
#pragma once

#include <string>
#include <string_view>

#include "office/docx/docx_template.h"

namespace zorvik::docx {

inline constexpr std::string_view kCorePropertiesPart = "docProps/core.xml";

// Prepares the core properties part. Throws jinja::SyntaxError for a tag not closed in its
// property.
PreparedPart prepare_properties(std::string_view xml, std::string_view part_name);

// Appends `text` to `out` as XML text (the emit_value hook of properties).
void append_xml_text(std::string& out, std::string_view text);

}  // namespace zorvik::docx
