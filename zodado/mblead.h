// mblead.h: what the first byte of a character tells of the byte tree under it, read once so that a walk
// over many characters (a comparison reading both strings whole) reads one flag per byte without the
// checks a step through the tree makes at every node.
#ifndef TSN_ZODADO_MBLEAD_H
#define TSN_ZODADO_MBLEAD_H

#include "zodado/codetable.h"
#include "zodado/gllocale.h"
#include "zodado/mbwalk.h"

namespace gl::mb {

// One first byte: a character of one byte, or the start of longer ones whose second-level node (and, for
// kDeep, the nodes below it) hold every array a step reads, so that the step needs none of its checks.
struct LeadClass {
    enum : unsigned char { kAsk, kSingle, kTwo, kDeep };
    unsigned char kind;
    const gl_multi_node *second;
};

struct LeadTable {
    LeadClass lead[256];
};

// The lead classes of a tree, worked out on the calling thread's first use of the tree and kept (for the
// last few trees the thread asked about) until any code table is freed or changed (the tree's address
// could then name another tree).
const LeadTable &leadTable(const gl_multi_table *tree);

// Tells the threads' lead tables that some code table was freed or changed.
void forgetLeadTables();

// The step of mbwalk.h without a limit, reading the same bytes and giving the same length, outcome and
// value: the characters of up to three bytes under a first byte whose nodes are known whole take the short
// way, the rest the tree's own step.
inline int stepByLead(const LeadTable &leads, const gl_multi_table *tree, const unsigned char *p, gl_wchar *value)
{
    const unsigned char b = p[0];
    const LeadClass &c = leads.lead[b];
    if (c.kind == LeadClass::kSingle) {
        *value = b;
        return 1;
    }
    if (c.kind != LeadClass::kAsk) {
        const gl_multi_node *second = c.second;
        const unsigned char flag = second->flags[p[1]];
        if (flag == GL_MULTI_COMPLETE) {
            *value = static_cast<gl_wchar>(b) << 8 | p[1];
            return 2;
        }
        if (flag == GL_MULTI_MORE && c.kind == LeadClass::kDeep &&
            second->children[second->child_index[p[1]]]->flags[p[2]] == GL_MULTI_COMPLETE) {
            *value = static_cast<gl_wchar>(b) << 16 | static_cast<gl_wchar>(p[1]) << 8 | p[2];
            return 3;
        }
    }
    return step(tree, p, -1, value);
}

} // namespace gl::mb

#endif // TSN_ZODADO_MBLEAD_H
