// A compact one-line text of a document tree, for test messages and diffs.
//
// Each node is a letter and its text in parentheses, then its children in
// brackets: E(element) A(name=value) or A(name) when it has no value, T(text),
// C(cdata), P(target), M(comment), Y(doctype). Siblings are separated by ",".
// Bytes below 0x20, from 0x7F up and the backslash print as \xNN.
// Example: <a b="1">x</a> gives E(a)[A(b=1),T(x)].
#pragma once

#include <string>

struct XmlNode;

// The children of parent (not parent itself), walked without recursion.
std::string treeText(const XmlNode* parent);
// Escapes bytes as treeText does.
std::string escapedBytes(const std::string& bytes);
