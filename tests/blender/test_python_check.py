"""The add-on refuses a Blender whose Python is not the one its native module was built for, with
one message that names both."""
import pytest

from python_check import refusal


@pytest.mark.parametrize("built_for, running, refused", [
    ("3.11\n", (3, 11, 2, "final", 0), False),
    ("3.11", (3, 10, 12), True),
    ("3.11", (3, 12, 0), True),
    ("3.10", (3, 11, 2), True),
])
def test_refusal(built_for, running, refused):
    message = refusal(built_for, running)
    assert (message is not None) == refused
    if refused:
        assert "\n" not in message
        assert "Python %s" % built_for.strip() in message and "Python %d.%d" % running[:2] in message
