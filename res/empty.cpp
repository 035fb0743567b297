// Placeholder so that a subsystem library without sources yet still links.
namespace korval_empty {
int unused = 0;
}
