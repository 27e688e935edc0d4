/*
 * Recomputed on every call, including each comparison and hash.
 */
#include "stores/WorkspaceNode.h"

#include "platform/StandardPath.h"

QString WorkspaceNode::id() const
{
    return StandardPath::ofUrl(url);
}
