"""Statements that import several names, some of them spelled alike."""
from collections import OrderedDict as deque, deque as od, ChainMap
import xml.sax.handler, xml.dom, xmlrpc.client
from string import digits, digits, ascii_letters as digits
import os.path, os, os.path as osp
from json import dumps as loads, loads as dumps, JSONDecoder as dumps
from textwrap import dedent, indent as dedent2, dedent as indent
print(indent)
