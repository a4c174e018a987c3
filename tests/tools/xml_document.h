// A small XML reader for checking the SVG the plot writes: it accepts only
// well-formed documents (one root, balanced tags, quoted and unique
// attributes, known entities, valid UTF-8 of allowed characters) and keeps
// the elements, attributes and text.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct xml_element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes; // values with entities resolved
    std::vector<xml_element> children;
    std::string text; // character data directly inside, entities resolved
};

// False with the byte offset and the fault when `document` is not well formed.
bool parse_xml(const std::string &document, xml_element &root, std::string &error);

// The value of an attribute, or nullptr.
const std::string *attribute(const xml_element &element, const std::string &name);

// Every element below `element` (itself included) named `name` whose class
// attribute is `class_name` (any class when empty), in document order.
std::vector<const xml_element *> find_elements(const xml_element &element, const std::string &name,
                                               const std::string &class_name = "");

// The text of an element and all its descendants.
std::string all_text(const xml_element &element);
