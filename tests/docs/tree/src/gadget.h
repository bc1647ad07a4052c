// A gadget's port is 6000, written only in this comment.
class CGadget
{
};
