from enum import IntEnum, StrEnum
from collections import namedtuple

_HTTPStatus = namedtuple('_HTTPStatus', 'value phrase description')


class HTTPMethod(StrEnum):
    GET = 'GET'
    POST = 'POST'
    PUT = 'PUT'
    DELETE = 'DELETE'
    HEAD = 'HEAD'
    OPTIONS = 'OPTIONS'
    PATCH = 'PATCH'
    TRACE = 'TRACE'
    CONNECT = 'CONNECT'


class HTTPStatus(IntEnum):
    @property
    def phrase(self):
        return ''

    @property
    def description(self):
        return ''

    @property
    def value(self):
        return 0

    CONTINUE = _HTTPStatus(100, 'Continue',
        'Request received, please continue')
    SWITCHING_PROTOCOLS = _HTTPStatus(101, 'Switching Protocols',
        'Switching to new protocol; obey Upgrade header')
    PROCESSING = _HTTPStatus(102, 'Processing',
        'Server is processing the request')
    EARLY_HINTS = _HTTPStatus(103, 'Early Hints')
    OK = _HTTPStatus(200, 'OK',
        'Request fulfilled, document follows')
    CREATED = _HTTPStatus(201, 'Created',
        'Document created, URL follows')
    ACCEPTED = _HTTPStatus(202, 'Accepted',
        'Request accepted, processing continues off-line')
    NON_AUTHORITATIVE_INFORMATION = _HTTPStatus(203, 'Non-Authoritative Information',
        'Request fulfilled from cache')
    NO_CONTENT = _HTTPStatus(204, 'No Content',
        'Request fulfilled, nothing follows')
    RESET_CONTENT = _HTTPStatus(205, 'Reset Content',
        'Clear input form for further input')
    PARTIAL_CONTENT = _HTTPStatus(206, 'Partial Content',
        'Partial content follows')
    MULTI_STATUS = _HTTPStatus(207, 'Multi-Status',
        'Status of multiple operations')
    ALREADY_REPORTED = _HTTPStatus(208, 'Already Reported',
        'Operation has already been reported')
    IM_USED = _HTTPStatus(226, 'IM Used',
        'Request completed using instance manipulations')
    MULTIPLE_CHOICES = _HTTPStatus(300, 'Multiple Choices',
        'Object has several resources -- see URI list')
    MOVED_PERMANENTLY = _HTTPStatus(301, 'Moved Permanently',
        'Object moved permanently -- see URI list')
    FOUND = _HTTPStatus(302, 'Found',
        'Object moved temporarily -- see URI list')
    SEE_OTHER = _HTTPStatus(303, 'See Other',
        'Object moved -- see Method and URL list')
    NOT_MODIFIED = _HTTPStatus(304, 'Not Modified',
        'Document has not changed since given time')
    USE_PROXY = _HTTPStatus(305, 'Use Proxy',
        'You must use proxy specified in Location to access this resource')
    TEMPORARY_REDIRECT = _HTTPStatus(307, 'Temporary Redirect',
        'Object moved temporarily -- see URI list')
    PERMANENT_REDIRECT = _HTTPStatus(308, 'Permanent Redirect',
        'Object moved permanently -- see URI list')
    BAD_REQUEST = _HTTPStatus(400, 'Bad Request',
        'Bad request syntax or unsupported method')
    UNAUTHORIZED = _HTTPStatus(401, 'Unauthorized',
        'No permission -- see authorization schemes')
    PAYMENT_REQUIRED = _HTTPStatus(402, 'Payment Required',
        'No payment -- see charging schemes')
    FORBIDDEN = _HTTPStatus(403, 'Forbidden',
        'Request forbidden -- authorization will not help')
    NOT_FOUND = _HTTPStatus(404, 'Not Found',
        'Nothing matches the given URI')
    METHOD_NOT_ALLOWED = _HTTPStatus(405, 'Method Not Allowed',
        'Specified method is invalid for this resource')
    NOT_ACCEPTABLE = _HTTPStatus(406, 'Not Acceptable',
        'URI not available in preferred format')
    PROXY_AUTHENTICATION_REQUIRED = _HTTPStatus(407, 'Proxy Authentication Required',
        'You must authenticate with this proxy before proceeding')
    REQUEST_TIMEOUT = _HTTPStatus(408, 'Request Timeout',
        'Request timed out; try again later')
    CONFLICT = _HTTPStatus(409, 'Conflict',
        'Request conflict')
    GONE = _HTTPStatus(410, 'Gone',
        'URI no longer exists and has been permanently removed')
    LENGTH_REQUIRED = _HTTPStatus(411, 'Length Required',
        'Client must specify Content-Length')
    PRECONDITION_FAILED = _HTTPStatus(412, 'Precondition Failed',
        'Precondition in headers is false')
    CONTENT_TOO_LARGE = _HTTPStatus(413, 'Content Too Large',
        'Content is too large')
    REQUEST_ENTITY_TOO_LARGE = CONTENT_TOO_LARGE
    URI_TOO_LONG = _HTTPStatus(414, 'URI Too Long',
        'URI is too long')
    REQUEST_URI_TOO_LONG = URI_TOO_LONG
    UNSUPPORTED_MEDIA_TYPE = _HTTPStatus(415, 'Unsupported Media Type',
        'Entity body in unsupported format')
    RANGE_NOT_SATISFIABLE = (416, 'Range Not Satisfiable',
        'Cannot satisfy request range')
    REQUESTED_RANGE_NOT_SATISFIABLE = RANGE_NOT_SATISFIABLE
    EXPECTATION_FAILED = _HTTPStatus(417, 'Expectation Failed',
        'Expect condition could not be satisfied')
    IM_A_TEAPOT = _HTTPStatus(418, "I'm a Teapot",
        'Server refuses to brew coffee because it is a teapot.')
    MISDIRECTED_REQUEST = _HTTPStatus(421, 'Misdirected Request',
        'Server is not able to produce a response')
    UNPROCESSABLE_CONTENT = _HTTPStatus(422, 'Unprocessable Content')
    UNPROCESSABLE_ENTITY = UNPROCESSABLE_CONTENT
    LOCKED = _HTTPStatus(423, 'Locked')
    FAILED_DEPENDENCY = _HTTPStatus(424, 'Failed Dependency')
    TOO_EARLY = _HTTPStatus(425, 'Too Early')
    UPGRADE_REQUIRED = _HTTPStatus(426, 'Upgrade Required')
    PRECONDITION_REQUIRED = _HTTPStatus(428, 'Precondition Required',
        'The origin server requires the request to be conditional')
    TOO_MANY_REQUESTS = _HTTPStatus(429, 'Too Many Requests',
        'The user has sent too many requests in a given amount of time ("rate limiting")')
    REQUEST_HEADER_FIELDS_TOO_LARGE = _HTTPStatus(431, 'Request Header Fields Too Large',
        'The server is unwilling to process the request because its header fields are too large')
    UNAVAILABLE_FOR_LEGAL_REASONS = _HTTPStatus(451, 'Unavailable For Legal Reasons',
        'The server is denying access to the resource as a consequence of a legal demand')
    INTERNAL_SERVER_ERROR = _HTTPStatus(500, 'Internal Server Error',
        'Server got itself in trouble')
    NOT_IMPLEMENTED = _HTTPStatus(501, 'Not Implemented',
        'Server does not support this operation')
    BAD_GATEWAY = _HTTPStatus(502, 'Bad Gateway',
        'Invalid responses from another server/proxy')
    SERVICE_UNAVAILABLE = _HTTPStatus(503, 'Service Unavailable',
        'The server cannot process the request due to a high load')
    GATEWAY_TIMEOUT = _HTTPStatus(504, 'Gateway Timeout',
        'The gateway server did not receive a timely response')
    HTTP_VERSION_NOT_SUPPORTED = _HTTPStatus(505, 'HTTP Version Not Supported',
        'Cannot fulfill request')
    VARIANT_ALSO_NEGOTIATES = _HTTPStatus(506, 'Variant Also Negotiates')
    INSUFFICIENT_STORAGE = _HTTPStatus(507, 'Insufficient Storage')
    LOOP_DETECTED = _HTTPStatus(508, 'Loop Detected')
    NOT_EXTENDED = _HTTPStatus(510, 'Not Extended')
    NETWORK_AUTHENTICATION_REQUIRED = _HTTPStatus(511, 'Network Authentication Required',
        'The client needs to authenticate to gain network access')
