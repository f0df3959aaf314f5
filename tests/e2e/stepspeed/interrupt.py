# $interrupt() sends the debugger SIGINT, as a Ctrl-C would, and answers 0:
# in a breakpoint's condition it interrupts run control between two waits.
import os
import signal

import kvt


class Interrupt(kvt.Function):
    """Sends the debugger an interrupt and answers 0."""

    def __init__(self):
        super().__init__("interrupt")

    def invoke(self):
        os.kill(os.getpid(), signal.SIGINT)
        return 0


Interrupt()
