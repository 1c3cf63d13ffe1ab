#include "reference_reader.h"

#include <string.h>
#include <vector>

#include "tree_check.h"
#include "tree_text.h"
#include "xml/xml_document.h"

namespace {

struct ModelNode {
    int type;
    std::string name, value;
    bool hasName, hasValue;
    int parent = -1, first = -1, last = -1, next = -1;
};

bool blank(unsigned char byte) { return byte <= 0x20; }

// Entity references by prefix: "&gt;" and so on, left to right, one pass.
std::string decoded(const std::string& raw) {
    static const char* const names[] = {"&gt;", "&lt;", "&amp;", "&quot;"};
    static const char characters[] = {'>', '<', '&', '"'};
    std::string text;
    for (size_t at = 0; at < raw.size();) {
        bool replaced = false;
        for (int entity = 0; entity < 4 && !replaced; ++entity) {
            size_t length = strlen(names[entity]);
            if (raw.compare(at, length, names[entity]) == 0) {
                text += characters[entity];
                at += length;
                replaced = true;
            }
        }
        if (!replaced) text += raw[at++];
    }
    return text;
}

struct Model {
    const std::string& s;
    size_t n;
    size_t i = 0;
    std::vector<ModelNode> nodes;

    explicit Model(const std::string& input) : s(input), n(input.size()) { add(Document); }

    int add(int type) {
        ModelNode node;
        node.type = type;
        node.hasName = node.hasValue = false;
        nodes.push_back(node);
        return int(nodes.size()) - 1;
    }
    int add(int type, const char* field, const std::string& raw) {
        int node = add(type);
        if (field[0] == 'n') nodes[node].hasName = true, nodes[node].name = decoded(raw);
        else nodes[node].hasValue = true, nodes[node].value = decoded(raw);
        return node;
    }
    void append(int parent, int child) {
        nodes[child].parent = parent;
        if (nodes[parent].first < 0) nodes[parent].first = child;
        else nodes[nodes[parent].last].next = child;
        nodes[parent].last = child;
    }
    // The end of a run of bytes none of which is in stops or blank.
    size_t scanName(size_t from, const char* stops) const {
        while (from < n && !blank(s[from]) && !strchr(stops, s[from])) ++from;
        return from;
    }

    // i at the byte after the name; leaves i after the byte that ends the list.
    int attributes(int owner) {
        for (;;) {
            while (i < n && blank(s[i])) ++i;
            if (i >= n) return -1;
            char c = s[i];
            if (c == '/' || c == '>' || c == '?') return ++i, c;
            size_t end = scanName(i + 1, "=>?");
            if (end >= n || end - i > 256) return -1;
            int attribute = add(Attribute, "name", s.substr(i, end - i));
            i = end;
            if (s[i] == '=') {
                if (++i >= n || (s[i] != '"' && s[i] != '\'')) return -1;
                size_t close = s.find(s[i], i + 1);
                if (close == std::string::npos || close - i - 1 > 256) return -1;
                nodes[attribute].hasValue = true;
                nodes[attribute].value = decoded(s.substr(i + 1, close - i - 1));
                i = close + 1;
                if (i >= n) return -1;
            }
            append(owner, attribute);
        }
    }

    bool terminated(int open, int type, const char* terminator) {
        size_t end = s.find(terminator, i);
        if (end == std::string::npos || end - i + 3 > 4000) return false;
        append(open, add(type, "value", s.substr(i, end - i)));
        i = end + 3;
        return true;
    }

    bool declaration(int open) {
        std::string marker;
        for (;;) {
            if (i >= n || s[i] == '>') return false;
            char c = s[i++];
            marker += c;
            if (marker.size() > 256) return false;
            if (marker == "--") return terminated(open, Comment, "-->");
            if (marker == "[CDATA[") return terminated(open, CData, "]]>");
            if (marker.size() == 8 && marker.compare(0, 7, "DOCTYPE") == 0 && blank(marker[7])) {
                while (i < n && blank(s[i])) ++i;
                size_t end = s.find('>', i);
                if (end == std::string::npos || end - i > 256) return false;
                append(open, add(DocType, "value", s.substr(i, end - i)));
                i = end + 1;
                return true;
            }
            if (blank(c)) return false;
        }
    }

    bool run() {
        int open = 0;
        for (;;) {
            while (i < n && blank(s[i])) ++i;
            if (i >= n) return open == 0;
            if (s[i] != '<') {
                if (nodes[open].type != Element) return false;
                size_t end = s.find('<', i);
                if (end == std::string::npos) end = n;
                if (end - i > 4000) return false;
                append(open, add(Text, "value", s.substr(i, end - i)));
                i = end;
                if (i >= n) return false;
            }
            if (++i >= n) return false;
            char d = s[i];
            if (d == '!') {
                ++i;
                if (!declaration(open)) return false;
            } else if (d == '/') {
                if (nodes[open].type != Element) return false;
                size_t end = scanName(++i, ">");
                if (end >= n || end - i > 256) return false;
                std::string name = s.substr(i, end - i);
                if (!name.empty() && name != nodes[open].name) return false;
                size_t close = s.find('>', end);
                if (close == std::string::npos) return false;
                i = close + 1;
                open = nodes[open].parent;
            } else if (d == '?') {
                size_t end = scanName(++i, ">/?");
                if (end >= n || end - i > 256) return false;
                int instruction = add(ProcessingInstruction, "name", s.substr(i, end - i));
                i = end;
                if (attributes(instruction) != '?' || i >= n || s[i] != '>') return false;
                ++i;
                append(open, instruction);
            } else {
                size_t end = scanName(i, ">/?");
                if (end >= n || end - i > 16) return false;
                int element = add(Element, "name", s.substr(i, end - i));
                i = end;
                int last = attributes(element);
                if (last < 0 || last == '?') return false;
                append(open, element);
                if (last == '>') open = element;
                else if (i < n && s[i] == '>') ++i;
                else return false;
            }
        }
    }

    // Strings print as C strings do: up to the first zero byte.
    static std::string cString(const std::string& text) { return text.substr(0, text.find('\0')); }

    std::string text() const {
        static const char letters[] = "DEATC??PM?Y";
        std::string out;
        int node = nodes[0].first;
        while (node >= 0) {
            const ModelNode& m = nodes[node];
            out += letters[m.type];
            out += '(';
            if (m.hasName) out += escapedBytes(cString(m.name));
            if (m.type == Attribute && m.hasValue) out += '=';
            if (m.hasValue) out += escapedBytes(cString(m.value));
            out += ')';
            if (m.first >= 0) {
                out += '[';
                node = m.first;
                continue;
            }
            while (node != 0 && nodes[node].next < 0) {
                node = nodes[node].parent;
                if (node != 0) out += ']';
            }
            if (node == 0) break;
            out += ',';
            node = nodes[node].next;
        }
        return out;
    }
};

}  // namespace

ReferenceResult referenceRead(const std::string& input) {
    Model model(input);
    bool result = model.run() && !input.empty();
    return {result, model.text()};
}

bool checkLoad(const XmlDocument& document, bool result, const std::string& input, std::string& problem) {
    if (!checkTree(document, problem)) return false;
    ReferenceResult expected = referenceRead(input);
    if (expected.result != result) {
        problem = std::string("load gave ") + (result ? "true" : "false") + ", the reference " +
                  (expected.result ? "true" : "false");
        return false;
    }
    std::string tree = treeText(document.root);
    if (tree != expected.tree) {
        problem = "tree " + tree + "\n  reference " + expected.tree;
        return false;
    }
    return true;
}
