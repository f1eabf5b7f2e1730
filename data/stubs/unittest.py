
from unittest.async_case import IsolatedAsyncioTestCase
